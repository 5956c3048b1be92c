#!/usr/bin/env bash
# Runs the Windows test host of one build under Wine, in a fresh prefix of
# that build's architecture, and compares the debugger output of the host's
# thread (every OutputDebugStringA, shown by WINEDEBUG=+debugstr) with
# tests/windows/expected_debug_output.txt. Fails when the host reports a
# failed check or the debugger output differs.
#
#   scripts/windows/wine_run.sh ARCH BUILD_DIR     ARCH: i686, x86_64
#
# Needs no display: the host is a console program, and the prefix is made
# without the Mono and Gecko installs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
arch="${1:?ARCH}"
dir="$(cd "${2:?BUILD_DIR}" && pwd)"
expected="$repo/tests/windows/expected_debug_output.txt"
limit="${TEVLCD_WINE_TIMEOUT:-300}"

case "$arch" in
  i686) winearch=win32 ;;
  x86_64) winearch=win64 ;;
  *) echo "wine_run: unknown ARCH '$arch'" >&2; exit 2 ;;
esac

work="$(mktemp -d "${TMPDIR:-/tmp}/tevlcd-wine-$arch.XXXXXX")"
# Wine's server keeps its socket in a folder under TMPDIR that outlives it:
# here it goes with the rest.
export TMPDIR="$work"
export WINEPREFIX="$work/prefix" WINEARCH="$winearch" WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  # Ends this prefix's wine server and every program of the prefix with it.
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's path of a file of the build machine: its Z: drive is "/".
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

echo "== wine $arch: prefix"
if ! timeout "$limit" wineboot --init >"$work/boot.log" 2>&1 ||
  ! timeout "$limit" wineserver --wait; then
  echo "wine_run: making the prefix failed" >&2
  tail -20 "$work/boot.log" >&2
  exit 1
fi

echo "== wine $arch: host"
status=0
WINEDEBUG=+debugstr timeout "$limit" wine "$dir/tests/windows/tevlcd_windows_host.exe" \
  "$(winpath "$dir/src/tevlcd.dll")" >"$work/stdout" 2>"$work/stderr" || status=$?
tr -d '\r' <"$work/stdout"

# The debugger output of the host's own thread, the one that writes the
# step markers: "TID:warn:debugstr:OutputDebugStringA "TEXT"" -> "TEXT".
tid="$(sed -n 's/^\([0-9a-f]*\):[a-z]*:debugstr:OutputDebugStringA "\[tevlcd-host\] .*/\1/p' \
  "$work/stderr" | head -n 1)"
actual="$work/debug_output.txt"
if [ -n "$tid" ]; then
  sed -n "s/^$tid:[a-z]*:debugstr:[A-Za-z]* //p" "$work/stderr" >"$actual"
else
  : >"$actual"
fi

echo "debugger output of the host's thread:"
sed 's/^/  /' "$actual"

failed=0
if [ "$status" -ne 0 ]; then
  echo "FAILED $arch host exited with status $status"
  grep -v ':debugstr:' "$work/stderr" | tail -20 | sed 's/^/         /'
  failed=1
fi
if diff -u "$expected" "$actual" >"$work/debug.diff"; then
  echo "ok     $arch debugger output"
else
  echo "FAILED $arch debugger output differs from tests/windows/expected_debug_output.txt"
  sed 's/^/         /' "$work/debug.diff"
  failed=1
fi
exit "$failed"
