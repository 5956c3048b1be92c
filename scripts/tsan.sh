#!/usr/bin/env bash
# Builds the library's tests and the simulated world's with ThreadSanitizer in
# a tree of its own (build/tsan: configured on the first run, rebuilt as
# sources change) and runs them: the five-thread test of the library, the
# world's own test of threads calling at once, and every other test of both,
# whose loads and unloads check that the library's teardown is clean under
# the sanitizer; and the dashboard's sensor gatherer, whose threads read the
# sources beside the draw loop. Any data race or lock misuse fails the run.
#
#   scripts/tsan.sh [GTEST_FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/tsan
jobs=${TSAN_JOBS:-$(nproc 2>/dev/null || echo 2)}
filter=${1:-*}

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEVLCD_SANITIZE=thread -DTEVLCD_WERROR=ON >/dev/null
fi
cmake --build "$dir" -j "$jobs" --target library_tests sim_tests dashboard_tests

# halt_on_error: the first report fails the run, with its stacks.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$dir/tests/sim/sim_tests" --gtest_filter="$filter" --gtest_brief=1
"$dir/tests/library_tests" --gtest_filter="$filter" --gtest_brief=1
# The dashboard's sensor gatherer: its threads beside the draw loop.
"$dir/tests/dashboard/dashboard_tests" --gtest_filter="SensorGatherer.*:DashboardLoop.ASlowSource*:DashboardLoop.AHangingCommand*:CommandSource.StopKills*" \
  --gtest_brief=1
