#!/usr/bin/env bash
# The demo: the command-line host shows the project's own picture on two
# simulated panels, prints the capability document, and says where the
# pictures of what the panels display are.
#
#   scripts/demo.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tool="$build/tools/tevlcd"
out="$build/demo"

"$tool" --simulate 2 --out "$out" --all show "$build/tools/demo-picture.png"
echo
"$tool" --simulate 2 caps
echo
"$tool" --simulate 2 list
echo
echo "What the two simulated panels display: $out/panel-0.png and $out/panel-1.png"
