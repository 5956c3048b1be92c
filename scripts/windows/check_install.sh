#!/usr/bin/env bash
# Checks what `cmake --install` of a Windows build puts in place, in a scratch
# prefix: exactly the DLL in bin/, its import library in lib/ and the header
# in include/, the DLL for ARCH's machine and stripped.
#
#   scripts/windows/check_install.sh ARCH BUILD_DIR     ARCH: i686, x86_64
set -euo pipefail

arch="${1:?ARCH}"
dir="${2:?BUILD_DIR}"
case "$arch" in
  i686) format=pei-i386 ;;
  x86_64) format=pei-x86-64 ;;
  *) echo "check_install: unknown ARCH '$arch'" >&2; exit 2 ;;
esac

prefix="$(mktemp -d "${TMPDIR:-/tmp}/tevlcd-windows-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

failures=0
report() {  # WHAT STATUS
  if [ "$2" -eq 0 ]; then
    echo "ok     $arch install: $1"
  else
    echo "FAILED $arch install: $1"
    failures=$((failures + 1))
  fi
}

status=0
cmake --install "$dir" --prefix "$prefix" >"$prefix.log" 2>&1 || status=$?
[ $status -eq 0 ] || sed 's/^/         /' "$prefix.log"
rm -f "$prefix.log"
report "cmake --install into a scratch prefix" $status

expected=$'bin/tevlcd.dll\ninclude/tevlcd.h\nlib/libtevlcd.dll.a'
actual="$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
status=0
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") | sed 's/^/         /' || true
  status=1
fi
report "the DLL, its import library and the header, nothing else" $status

status=0
"$arch-w64-mingw32-objdump" -f "$prefix/bin/tevlcd.dll" 2>/dev/null |
  grep -q "file format $format" || status=1
report "the installed DLL is $format" $status

# The build is Release, so the install strips the DLL, with the cross strip.
status=0
"$arch-w64-mingw32-nm" "$prefix/bin/tevlcd.dll" 2>&1 | grep -q "no symbols" || status=1
report "the installed DLL is stripped" $status

[ $failures -eq 0 ]
