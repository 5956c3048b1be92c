#!/usr/bin/env bash
# Builds the fuzz targets (the exported functions; the tool's pictures; its
# videos) with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for a bounded time (SECONDS, or FUZZ_SECONDS, 60 by default, per
# target). Any finding fails the run and
# leaves its input as crash-* in build/fuzz/findings/NAME.
#
# Each target starts where the last run left off: from its corpus kept in the
# repository (tests/fuzz/corpus/NAME), copied into build/fuzz/corpus/NAME
# next to what earlier runs in this build folder found. New inputs go to that
# copy only, so that a run leaves the repository as it was. With --keep, the
# inputs of the copy that reach code the kept corpus does not reach are
# merged into tests/fuzz/corpus/NAME, to be committed.
#
#   scripts/fuzz.sh [--keep] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

# The fuzz targets, one a line: the executable, the name of its corpus, and
# options of its own for libFuzzer. A picture may claim any size, and its
# decoders must refuse what they cannot afford: one allocation past 512 MB is
# a finding.
targets=(
  "exported_calls_fuzzer library"
  "picture_fuzzer pictures -malloc_limit_mb=512"
  "video_fuzzer videos -malloc_limit_mb=512"
)

keep=false
if [ "${1:-}" = "--keep" ]; then
  keep=true
  shift
fi
seconds=${1:-${FUZZ_SECONDS:-60}}
case "$seconds" in
  '' | *[!0-9]*)
    echo "scripts/fuzz.sh: the running time must be a number of seconds, not '$seconds'" >&2
    exit 2
    ;;
esac
dir=build/fuzz
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEVLCD_FUZZ=ON -DTEVLCD_SANITIZE=address,undefined -DTEVLCD_WERROR=ON >/dev/null

for entry in "${targets[@]}"; do
  read -r target name options <<<"$entry"
  cmake --build "$dir" -j "$jobs" --target "$target"
  executable=$(find "$dir/tests" -type f -name "$target" -perm -u+x | head -n 1)
  kept=tests/fuzz/corpus/$name
  work=$dir/corpus/$name
  findings=$dir/findings/$name
  mkdir -p "$kept" "$work" "$findings"
  cp -rn "$kept"/. "$work"/
  # The video corpus starts from clips ffmpeg makes now; none is kept.
  if [ "$name" = videos ]; then bash tests/fuzz/make_video_corpus.sh "$work"; fi
  echo "fuzzing $target for $seconds s from $(find "$work" -type f | wc -l) inputs" >&2
  # shellcheck disable=SC2086 # the target's own options, split on spaces
  "$executable" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 $options \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work"
  if $keep; then
    # shellcheck disable=SC2086
    "$executable" -merge=1 -timeout=20 -rss_limit_mb=4096 $options "$kept" "$work"
  fi
done
