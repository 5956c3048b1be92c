#!/usr/bin/env bash
# Packs the test guest's initramfs:
#
#   make_initramfs.sh BUILD_DIRECTORY KERNEL_DIRECTORY OUTPUT
#
# busybox, the kernel modules of the USB stack, udevd, the library, the
# panel's device side, the tests and the stream benchmark, with every shared
# library they load.
set -euo pipefail

build=$1
kernel=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,etc,lib/modules,lib/systemd,opt/tevlcd}

cp /bin/busybox "$root/bin/busybox"
install -m 0755 "$here/guest_init.sh" "$root/init"

modules=$(ls -d "$kernel"/lib/modules/*/kernel)
for module in usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid usb_f_fs \
    hid hid-generic usbhid; do
  file=$(find "$modules" -name "$module.ko*" | head -n1)
  [ -n "$file" ] || { echo "make_initramfs: no module $module" >&2; exit 1; }
  case "$file" in
    *.ko.xz) xz -dc "$file" > "$root/lib/modules/$module.ko" ;;
    *.ko.zst) zstd -dcq "$file" > "$root/lib/modules/$module.ko" ;;
    *) cp "$file" "$root/lib/modules/$module.ko" ;;
  esac
done

programs=(
  "$build/src/libtevlcd.so"
  "$build/tests/linux/panel_device"
  "$build/tests/linux/real_stack_tests"
  "$build/tests/linux/bare_stream"
  "$build/tests/linux/library_stream"
)
for program in "${programs[@]}"; do cp "$program" "$root/opt/tevlcd/"; done
cp "$here/guest_bench.sh" "$root/opt/tevlcd/"
cp /bin/udevadm "$root/bin/udevadm"
ln -s /bin/udevadm "$root/lib/systemd/systemd-udevd"
mkdir -p "$root/etc/udev/rules.d"
cp "$here/../../udev/70-tevlcd.rules" "$root/etc/udev/rules.d/"
# The group the rule gives the panel's nodes to, with Debian's number for it.
printf 'root:x:0:\nplugdev:x:46:\n' > "$root/etc/group"
printf 'group: files\n' > "$root/etc/nsswitch.conf"

# Every shared library, at the path the loader looks for it.
for elf in "${programs[@]}" /bin/udevadm; do
  ldd "$elf" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
done | sort -u | while read -r library; do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 > "$output"
