#!/usr/bin/env bash
# Builds the benchmarks optimised (build/bench) and runs them, then, without
# options, play's video path against ffmpeg.
#
#   scripts/bench.sh [benchmark options, e.g. --benchmark_filter=Stream]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEVLCD_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
for benchmark in "$dir"/bench/*_benchmarks; do
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
# play's video path against ffmpeg, side by side (its own script: both sides
# are processes); only in a run of everything.
if [ $# -eq 0 ]; then
  echo "== video_play"
  python3 bench/video_play.py "$dir/tools/tevlcd" "$dir/bench/videos"
fi
