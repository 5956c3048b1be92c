#!/usr/bin/env bash
# Draws the preview of each shipped theme, as the simulated panel shows it
# with the fixed values and time of docs/themes/preview-values.toml, into
# docs/themes/THEME.png. The dashboard tests compare their own drawing of
# each theme with these pictures, so run this after changing a theme.
#
#   scripts/theme-previews.sh [BUILD_DIR]   (default: build, built first)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ $# -eq 0 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target tevlcd_cli tevlcd_sim
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for theme in themes/*.toml; do
  name=$(basename "$theme" .toml)
  "$build/tools/tevlcd" --simulate 1 --out "$scratch" dashboard --once \
    --values docs/themes/preview-values.toml "$theme" >/dev/null
  cp "$scratch/panel-0.png" "docs/themes/$name.png"
  echo "docs/themes/$name.png"
done
