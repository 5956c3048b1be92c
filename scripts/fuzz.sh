#!/usr/bin/env bash
# Builds the fuzzers (the exported functions; the tool's pictures) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each from its seed
# corpus for a bounded time (FUZZ_SECONDS, 60 by default). Any finding fails the run and leaves its
# input as crash-* in build/fuzz/findings.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-60}}
dir=build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEVLCD_FUZZ=ON -DTEVLCD_SANITIZE=address,undefined -DTEVLCD_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target exported_calls_fuzzer picture_fuzzer

# New inputs go to a work folder; the seeds in the repository stay as they are.
mkdir -p "$dir/corpus" "$dir/findings"
# Only the files at the top of tests/fuzz/corpus are this fuzzer's seeds:
# libFuzzer reads folders recursively, and pictures/ belongs to the other.
find tests/fuzz/corpus -maxdepth 1 -type f -exec cp -n {} "$dir/corpus/" \;
"$dir/tests/fuzz/exported_calls_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus"

# The tool's picture loading and fitting, from its own corpus (its work folder
# beside, not inside, the other one: libFuzzer reads folders recursively).
mkdir -p "$dir/picture-corpus"
"$dir/tests/fuzz/picture_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
  "$dir/picture-corpus" tests/fuzz/corpus/pictures
