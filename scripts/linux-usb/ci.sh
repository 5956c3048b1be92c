#!/usr/bin/env bash
# The real-stack tests: the Linux library against a panel on a real kernel
# USB stack. Boots Debian's own kernel in QEMU (software emulation) with an
# initramfs in which dummy_hcd and a configfs gadget play the panel, runs the
# tests there and exits with their result.
#
#   scripts/linux-usb/ci.sh [BUILD_DIRECTORY]     (default build/linux-usb)
#
# Installs what it needs with apt-get; every step is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/linux-usb}
work="$build/guest"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
. scripts/apt_common.sh

bash scripts/setup.sh
install_missing linux-usb qemu-system-x86 busybox-static udev libusb-1.0-0-dev xz-utils
# The kernel is looked up in the package lists, so they must be there.
if ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  apt_update
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVLCD_WERROR=ON >/dev/null
timeout 1800 cmake --build "$build" -j "$jobs" --target tevlcd_linux panel_device real_stack_tests

timeout 900 bash scripts/linux-usb/fetch_kernel.sh "$work"
timeout 300 bash scripts/linux-usb/make_initramfs.sh "$build" "$work/kernel" "$work/initramfs.cpio.gz"

# Nested KVM cannot boot this kernel here, so the CPU is emulated; the
# uncompressed image boots through the PVH entry. The guest powers itself
# off; a panic ends QEMU too (-no-reboot with panic=-1).
log="$work/guest.log"
status=0
timeout 300 qemu-system-x86_64 -accel tcg -cpu max -m 512 -smp 1 -M pc \
  -display none -monitor none -serial stdio -no-reboot \
  -kernel "$work/vmlinux" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet loglevel=4 panic=-1" </dev/null >"$log" 2>&1 || status=$?
cat "$log"
if [ $status -ne 0 ]; then
  echo "linux-usb: QEMU failed or timed out (status $status)" >&2
  exit 1
fi
result=$(sed -n 's/.*TEVLCD-REAL-STACK-RESULT \([0-9]*\).*/\1/p' "$log" | tail -n1)
if [ -z "$result" ]; then
  echo "linux-usb: the guest ended without a result" >&2
  exit 1
fi
exit "$result"
