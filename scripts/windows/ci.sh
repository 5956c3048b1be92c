#!/usr/bin/env bash
# Everything the Windows side of CI does, from a machine with nothing
# installed: installs the cross compilers and Wine, fetches Debian's TinyXML
# source package, builds the 32-bit and 64-bit DLLs with the test host, checks
# the DLLs' export and import tables and what `cmake --install` puts in place,
# and runs the host under Wine for both.
# Exits non-zero on any failure; every check runs even after one has failed.
#
# Build trees go under TEVLCD_WINDOWS_BUILD (default: build/windows of the
# repository).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
export TEVLCD_WINDOWS_BUILD="${TEVLCD_WINDOWS_BUILD:-$repo/build/windows}"
archs=(i686 x86_64)

started=$SECONDS
phase_started=$SECONDS
timings=()
phase_done() {
  timings+=("$(printf '%-22s %4ds' "$1" $((SECONDS - phase_started)))")
  phase_started=$SECONDS
}

"$here/setup.sh"
phase_done "setup"
"$here/build.sh" "${archs[@]}"
phase_done "build (both)"

# Each check prints one "ok" or "FAILED" line; the closing line sums them up.
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
failed=()
run_checks() {  # LABEL COMMAND...
  local label="$1" status=0
  shift
  "$@" >"$results.step" 2>&1 || status=$?
  cat "$results.step" >>"$results"
  cat "$results.step"
  rm -f "$results.step"
  if [ "$status" -ne 0 ]; then failed+=("$label"); fi
}

for arch in "${archs[@]}"; do
  run_checks "$arch tables" "$here/check_tables.sh" "$arch" "$TEVLCD_WINDOWS_BUILD/$arch"
  run_checks "$arch install" "$here/check_install.sh" "$arch" "$TEVLCD_WINDOWS_BUILD/$arch"
done
phase_done "table checks"
for arch in "${archs[@]}"; do
  run_checks "$arch wine run" "$here/wine_run.sh" "$arch" "$TEVLCD_WINDOWS_BUILD/$arch"
  phase_done "wine run $arch"
done

echo "== windows timings"
printf '  %s\n' "${timings[@]}"
printf '  %-22s %4ds\n' "total" $((SECONDS - started))
passed_count=$(grep -c '^ok ' "$results" || true)
failed_count=$(grep -c '^FAILED ' "$results" || true)
if [ ${#failed[@]} -gt 0 ]; then
  echo "windows: failed steps: ${failed[*]}"
  # A step that failed without a FAILED line still counts as a failure.
  [ "$failed_count" -gt 0 ] || failed_count=${#failed[@]}
fi
echo "windows: $passed_count passed, $failed_count failed"
[ ${#failed[@]} -eq 0 ]
