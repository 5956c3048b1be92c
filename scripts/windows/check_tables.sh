#!/usr/bin/env bash
# Checks the export and import tables of a built tevlcd.dll and the symbols of
# its import library with the MinGW-w64 objdump and nm:
#   - the file is a DLL for ARCH's machine;
#   - it exports exactly the seven entry points (three, the three stream
#     functions and GetPanelInfo), by their plain names (a 32-bit __stdcall
#     export would carry "@N", a C++ one a mangled name);
#   - it imports from exactly the system DLLs that every Windows has, none of
#     the compiler's runtime DLLs;
#   - the import library offers the seven names as C functions with the
#     default calling convention.
#
#   scripts/windows/check_tables.sh ARCH BUILD_DIR     ARCH: i686, x86_64
set -euo pipefail

arch="${1:?ARCH}"
dir="${2:?BUILD_DIR}"
dll="$dir/src/tevlcd.dll"
implib="$dir/src/libtevlcd.dll.a"

exports=(CheckNumberOfSupportedDevices ClosePanelStream GetLCDCapability GetPanelInfo OpenPanelStream SendStreamFrame SendStreamFrames UpdatePanelFromBuffer)
imports=(hid.dll kernel32.dll msvcrt.dll setupapi.dll winusb.dll)
case "$arch" in
  i686) format=pei-i386; symbol_prefix=_ ;;
  x86_64) format=pei-x86-64; symbol_prefix= ;;
  *) echo "check_tables: unknown ARCH '$arch'" >&2; exit 2 ;;
esac
objdump="$arch-w64-mingw32-objdump"
nm="$arch-w64-mingw32-nm"

failures=0
compare() {  # NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "ok     $arch $1"
  else
    echo "FAILED $arch $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/         /' || true
    failures=$((failures + 1))
  fi
}
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

headers="$("$objdump" -p "$dll")"

compare "file format" "$format" "$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$headers")"
compare "is a DLL" "DLL" \
  "$(sed -n '/^Characteristics/,/^$/p' <<<"$headers" | sed -n 's/^[[:space:]]*\(DLL\)$/\1/p')"

# The names of the export table's name pointer table, in the order it lists them.
compare "export table" "$(sorted "${exports[@]}")" \
  "$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | LC_ALL=C sort)"

compare "import table" "$(sorted "${imports[@]}")" \
  "$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$headers" |
    tr '[:upper:]' '[:lower:]' | LC_ALL=C sort)"

# Defined import thunks of the import library: __imp_ plus the C name.
compare "import library" "$(sorted "${exports[@]/#/__imp_$symbol_prefix}")" \
  "$("$nm" --defined-only "$implib" | awk '$3 ~ /^__imp_/ {print $3}' | LC_ALL=C sort)"

[ "$failures" -eq 0 ]
