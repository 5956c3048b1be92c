#!/usr/bin/env bash
# The Windows DLLs on a real kernel USB stack: Debian's Wine inside the QEMU
# guest of the real-stack tests, against the panel played on the device side
# of dummy_hcd. The host's root filesystem is shared into the guest
# read-only (9p over virtio, under a tmpfs overlay) and the guest runs in a
# chroot of it, so the guest's Wine, prefix and programs are the host's.
# One boot per architecture; the Wine prefixes are made on the host, once
# per run, and used in the guest through the overlay.
#
#   scripts/linux-usb/wine_ci.sh [BUILD_DIRECTORY]     (default build/wine-usb)
#
# Reuses the build trees of the other phases and builds only what is missing
# there: the panel's device side and the kernel in build/linux-usb (as
# scripts/linux-usb/ci.sh leaves them), the Windows DLLs and the checks in
# build/windows or $TEVLCD_WINDOWS_BUILD (scripts/windows/build.sh, whose
# second run over a built tree compiles nothing). Exits non-zero when a check
# fails in either architecture; every step is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)

build=$(mkdir -p "${1:-build/wine-usb}" && cd "${1:-build/wine-usb}" && pwd)
linux_build=$repo/build/linux-usb
export TEVLCD_WINDOWS_BUILD="${TEVLCD_WINDOWS_BUILD:-$repo/build/windows}"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
archs=(i686 x86_64)

started=$SECONDS
step_started=$SECONDS
timings=()
step_done() {
  timings+=("$(printf '%-24s %4ds' "$1" $((SECONDS - step_started)))")
  step_started=$SECONDS
}

. scripts/apt_common.sh

bash scripts/setup.sh >/dev/null
bash scripts/windows/setup.sh
install_missing wine-usb qemu-system-x86 busybox-static udev xz-utils
# The kernel is looked up in the package lists, so they must be there.
if ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  apt_update
fi
step_done "setup"

cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVLCD_WERROR=ON >/dev/null
timeout 1800 cmake --build "$linux_build" -j "$jobs" --target panel_device
JOBS=$jobs timeout 1800 bash scripts/windows/build.sh "${archs[@]}" >"$build/windows-build.log" ||
  { tail -n 40 "$build/windows-build.log"; exit 1; }
# The guest reads the programs at the host's absolute paths.
windows_build=$(cd "$TEVLCD_WINDOWS_BUILD" && pwd)
timeout 900 bash scripts/linux-usb/fetch_kernel.sh "$linux_build/guest"
timeout 300 bash scripts/linux-usb/make_wine_initramfs.sh "$linux_build/guest/kernel" "$build/initramfs.cpio.gz"
step_done "build"

# Wine's server keeps its socket in a folder under TMPDIR that outlives it
# (the prefix names it): a folder of this run's own, removed at its end.
wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tevlcd-wine-usb.XXXXXX")
# shellcheck disable=SC2317  # run by the trap
end_wine() {
  local prefix
  for prefix in "$build"/prefix-win32 "$build"/prefix-win64; do
    [ -d "$prefix" ] && { TMPDIR=$wine_tmp WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true; }
  done
  rm -rf "$wine_tmp"
}
trap end_wine EXIT

# A prefix per architecture. Wine's HID bus starts its hidraw backend only
# with its SDL backend off, and its input backend would add a stray device
# for the guest's emulated keyboard. Wine makes a prefix only in a folder of
# its user's, so the prefix's own folder is made first: root may run this on
# another user's tree.
make_prefix() {  # WINEARCH
  local prefix="$build/prefix-$1"
  rm -rf "$prefix"
  mkdir "$prefix"
  (
    export WINEPREFIX="$prefix" WINEARCH="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export TMPDIR="$wine_tmp"
    unset DISPLAY WAYLAND_DISPLAY
    local key='HKLM\System\CurrentControlSet\Services\winebus'
    timeout 300 wineboot --init &&
      timeout 60 wine reg add "$key" /v "Enable SDL" /t REG_DWORD /d 0 /f &&
      timeout 60 wine reg add "$key" /v DisableInput /t REG_DWORD /d 1 /f &&
      timeout 120 wineserver --wait
  ) >"$build/prefix-$1.log" 2>&1
}
make_prefix win32 & win32_maker=$!
make_prefix win64 & win64_maker=$!
prefixes_made=true
wait "$win32_maker" || { echo "wine-usb: making the win32 prefix failed"; tail -n 20 "$build/prefix-win32.log"; prefixes_made=false; }
wait "$win64_maker" || { echo "wine-usb: making the win64 prefix failed"; tail -n 20 "$build/prefix-win64.log"; prefixes_made=false; }
$prefixes_made || exit 1
step_done "prefixes"

# One boot: the guest runs wine_guest_run.sh with OUT/config and leaves its
# results in OUT. Software emulation, as for ci.sh; Wine's first return to
# user mode faults under the emulated CPU's SMAP, so that is left off.
failed=()
run_guest() {  # ARCH
  local arch=$1 winearch out status=0
  case "$arch" in i686) winearch=win32 ;; x86_64) winearch=win64 ;; esac
  out="$build/$arch"
  rm -rf "$out"
  mkdir -p "$out"
  cat >"$out/config" <<CONFIG
PANEL_DEVICE='$linux_build/tests/linux/panel_device'
CHECKS='$windows_build/$arch/tests/windows/tevlcd_panel_checks.exe'
DLL='$windows_build/$arch/src/tevlcd.dll'
WINEPREFIX='$build/prefix-$winearch'
WINEARCH='$winearch'
CONFIG
  echo "== wine-usb $arch"
  timeout 600 qemu-system-x86_64 -accel tcg -cpu max,-smap -m 2560 -smp 2 -M pc \
    -display none -monitor none -serial stdio -no-reboot \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$out",mount_tag=results,security_model=none \
    -kernel "$linux_build/guest/vmlinux" -initrd "$build/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 tevlcd.run=$repo/scripts/linux-usb/wine_guest_run.sh tevlcd.out=$out" \
    </dev/null >"$out/guest.log" 2>&1 || status=$?
  grep -v '^TEVLCD-WINE-GUEST-RESULT' "$out/guest.log" | grep -a 'wine-guest\|panic\|Oops' || true
  [ -f "$out/checks.log" ] && tr -d '\r' <"$out/checks.log"
  local result
  result=$(sed -n 's/.*TEVLCD-WINE-GUEST-RESULT \([0-9]*\).*/\1/p' "$out/guest.log" | tail -n1)
  if [ $status -ne 0 ] || [ "$result" != 0 ]; then
    if [ $status -ne 0 ]; then
      echo "wine-usb $arch: QEMU failed or timed out (status $status)"
    elif [ -z "$result" ]; then
      echo "wine-usb $arch: the guest ended without a result"
    fi
    echo "-- guest console (last lines)"; tail -n 20 "$out/guest.log"
    echo "-- Wine's messages (last lines)"; tail -n 30 "$out/wine.log" 2>/dev/null || true
    echo "-- the panel's device side"; cat "$out/panel_device.log" 2>/dev/null || true
    failed+=("$arch")
  fi
}
for arch in "${archs[@]}"; do
  run_guest "$arch"
  step_done "guest $arch"
done

echo "== wine-usb timings"
printf '  %s\n' "${timings[@]}"
printf '  %-24s %4ds\n' "total" $((SECONDS - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine-usb: failed: ${failed[*]}"
  exit 1
fi
echo "wine-usb: passed (${archs[*]})"
