#!/bin/busybox sh
# shellcheck shell=dash
# /init of the Wine guest: brings up the USB stack with dummy_hcd, mounts the
# host's root filesystem (9p over virtio, read-only) under a tmpfs overlay,
# and runs the guest's part of scripts/linux-usb/wine_ci.sh in a chroot of
# it. The results go to a second, writable share; the guest then powers off.
#
# From the kernel command line: tevlcd.run=SCRIPT tevlcd.out=DIRECTORY, both
# paths of the host.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

stop() {
  echo "wine-guest: $1"
  echo "TEVLCD-WINE-GUEST-RESULT ${2:-90}"
  poweroff -f
}

run='' out=''
for word in $(cat /proc/cmdline); do
  case "$word" in
    tevlcd.run=*) run=${word#tevlcd.run=} ;;
    tevlcd.out=*) out=${word#tevlcd.out=} ;;
  esac
done
{ [ -n "$run" ] && [ -n "$out" ]; } || stop "no tevlcd.run= or tevlcd.out= on the command line"

for module in $(cat /lib/modules/order); do
  insmod "/lib/modules/$module.ko" || stop "insmod $module failed"
done

mkdir -p /lower /rw /root
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 hostroot /lower ||
  stop "the host's root filesystem did not mount"
mount -t tmpfs -o size=1536m tmpfs /rw
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /root ||
  stop "the overlay did not mount"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results "/root$out" ||
  stop "the results directory did not mount"
mount -t proc proc /root/proc
mount -t sysfs sysfs /root/sys
mount -t devtmpfs devtmpfs /root/dev
mount -t configfs configfs /root/sys/kernel/config
# The guest's own /run, for udevd. /tmp stays the overlay's, writable, so
# that a checkout or build under the host's /tmp is still seen.
mount -t tmpfs tmpfs /root/run
mkdir -p /root/dev/shm /root/dev/pts
mount -t tmpfs tmpfs /root/dev/shm
mount -t devpts devpts /root/dev/pts

status=0
chroot /root /bin/bash "$run" "$out" || status=$?
echo "TEVLCD-WINE-GUEST-RESULT $status"
sync
poweroff -f
