#!/usr/bin/env bash
# Builds tevlcd.dll, its import library and the Windows test host for 32-bit
# and 64-bit Windows, against Debian's TinyXML source package.
#
#   scripts/windows/build.sh [ARCH...]     ARCH: i686, x86_64 (default: both)
#
# Everything goes under TEVLCD_WINDOWS_BUILD (default: build/windows of the
# repository): tinyxml-src/ the unpacked TinyXML, ARCH/ one build tree each,
# with the DLL and import library in ARCH/src/ (tevlcd.dll, libtevlcd.dll.a)
# and the host in ARCH/tests/windows/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build_root="${TEVLCD_WINDOWS_BUILD:-$repo/build/windows}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)

"$here/fetch_tinyxml.sh" "$build_root/tinyxml-src"

for arch in "${archs[@]}"; do
  toolchain="$repo/cmake/toolchains/mingw-$arch.cmake"
  if [ ! -f "$toolchain" ]; then
    echo "build: no toolchain for '$arch'" >&2
    exit 2
  fi
  echo "== build $arch"
  cmake -S "$repo" -B "$build_root/$arch" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTEVLCD_WERROR=ON \
    -DTEVLCD_BUILD_TESTS=ON \
    -DTEVLCD_TINYXML_SOURCE_DIR="$build_root/tinyxml-src"
  cmake --build "$build_root/$arch" -j"$jobs"
done
