#!/usr/bin/env bash
# Fetches Debian's kernel, unpacked and never installed:
#
#   fetch_kernel.sh WORK_DIRECTORY
#
# leaves WORK_DIRECTORY/kernel/ with the package's files, and
# WORK_DIRECTORY/vmlinux, the uncompressed image that QEMU boots through its
# PVH entry (faster than unpacking the compressed one in the emulated CPU).
# A second run with the same package finds it there and does nothing.
set -euo pipefail

work=$1
mkdir -p "$work"
cd "$work"

# The kernel image package that linux-image-amd64 stands for.
package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ -z "$package" ]; then
  echo "fetch_kernel: no kernel package behind linux-image-amd64 (run apt-get update)" >&2
  exit 1
fi
if [ -f kernel/.package ] && [ "$(cat kernel/.package)" = "$package" ] && [ -f vmlinux ]; then
  exit 0
fi

rm -rf kernel vmlinux ./*.deb
# apt-get download runs as the _apt user where it can; this directory may
# not be writable for that user, which only costs a warning.
timeout 600 apt-get download -qq "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true
deb=$(ls ./*.deb)
dpkg-deb -x "$deb" kernel
rm -f "$deb"

# The compressed image carries an xz stream after its boot code; the
# decompressed stream is the ELF kernel.
image=$(ls kernel/boot/vmlinuz-*)
offset=$(grep -abo $'\xfd7zXZ' "$image" | head -n1 | cut -d: -f1)
if [ -n "$offset" ]; then
  tail -c +"$((offset + 1))" "$image" | xz -dc --single-stream > vmlinux 2>/dev/null || true
fi
if ! head -c 4 vmlinux 2>/dev/null | grep -q $'\x7fELF'; then
  echo "fetch_kernel: could not unpack the image; booting the compressed one" >&2
  cp "$image" vmlinux
fi
echo "$package" > kernel/.package
