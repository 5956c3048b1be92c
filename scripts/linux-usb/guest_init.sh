#!/bin/busybox sh
# /init of the test guest: brings up the USB stack with dummy_hcd, plays the
# panel on its device side, runs the real-stack tests against it, prints
# their result for the host and powers the guest off.
/bin/busybox --install -s /bin
export PATH=/bin

result() {
  echo "TEVLCD-REAL-STACK-RESULT $1"
  poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp

# In dependency order: the host side, the gadget side, then HID.
for module in usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid usb_f_fs \
    hid hid-generic usbhid; do
  insmod "/lib/modules/$module.ko" || { echo "guest: insmod $module failed"; result 90; }
done
mount -t configfs configfs /sys/kernel/config

# udevd, so that libusb hears of devices coming and going as on a desktop.
mkdir -p /run/udev
if /lib/systemd/systemd-udevd --daemon; then
  udevadm trigger --action=add
  udevadm settle --timeout=10
else
  echo "guest: udevd did not start"
fi

mkdir -p /run/panel
/opt/tevlcd/panel_device /run/panel &
waited=0
until [ -f /run/panel/ready ]; do
  waited=$((waited + 1))
  [ $waited -gt 100 ] && { echo "guest: the panel did not come up"; result 91; }
  sleep 0.1
done

# The udev rule: the panel's USB device node and its hidraw node belong to
# the group plugdev (46 in this guest's /etc/group) with mode 0660, and carry
# the uaccess tag through which logind lets the user at the seat in.
panel_nodes() {
  for usb in /sys/bus/usb/devices/*; do
    [ "$(cat "$usb/idVendor" 2>/dev/null):$(cat "$usb/idProduct" 2>/dev/null)" = 0b05:1988 ] ||
      continue
    echo "/dev/$(sed -n 's/^DEVNAME=//p' "$usb/uevent")"
    # The interface, its HID device, and the HID device's hidraw node.
    for hidraw in "$usb"/*/*/hidraw/hidraw*; do
      [ -e "$hidraw" ] && echo "/dev/${hidraw##*/}"
    done
  done
}
# The host side enumerates the panel a moment after the gadget is bound.
waited=0
until [ "$(panel_nodes | wc -l)" -eq 2 ] || [ $waited -gt 100 ]; do
  waited=$((waited + 1))
  sleep 0.1
done
udevadm settle --timeout=10
nodes=$(panel_nodes)
checked=0
for node in $nodes; do
  owner=$(stat -c '%g %a' "$node")
  tags=$(udevadm info --query=property --name="$node" | sed -n 's/^TAGS=//p')
  case "$owner $tags" in
    "46 660 "*:uaccess:*) echo "guest: udev rule: $node: group plugdev, mode 0660, uaccess" ;;
    *) echo "guest: udev rule: $node has group and mode '$owner' and tags '$tags'"; result 93 ;;
  esac
  checked=$((checked + 1))
done
[ $checked -eq 2 ] || { echo "guest: udev rule: expected the panel's two nodes, found '$nodes'"; result 94; }

# What ci.sh asked for on the kernel's command line: tevlcd.runs=N runs the
# tests N times, tevlcd.load=1 keeps the CPU busy beside them (the guest has
# one CPU, which the busy loops share with the tests and the device side),
# tevlcd.filter=PATTERN runs only the tests that match, tevlcd.bench=FRAMES
# and tevlcd.bench_rounds=N ask for the stream benchmark. No globbing: the
# filter holds stars.
set -f
runs=1
load=0
filter=
bench=0
bench_rounds=1
for word in $(cat /proc/cmdline); do
  case "$word" in
    tevlcd.runs=*) runs=${word#*=} ;;
    tevlcd.load=*) load=${word#*=} ;;
    tevlcd.filter=*) filter=${word#*=} ;;
    tevlcd.bench=*) bench=${word#*=} ;;
    tevlcd.bench_rounds=*) bench_rounds=${word#*=} ;;
  esac
done
options="--gtest_color=no"
[ "$runs" -gt 1 ] && options="$options --gtest_repeat=$runs"
[ -n "$filter" ] && options="$options --gtest_filter=$filter"
if [ "$load" = 1 ]; then
  echo "guest: two busy loops beside the tests"
  for loop in 1 2; do
    (while :; do :; done) &
  done
fi

/opt/tevlcd/real_stack_tests /opt/tevlcd/libtevlcd.so /run/panel $options
status=$?

# The stream benchmark (guest_bench.sh) after the tests, on the same panel,
# with tevlcd.bench=FRAMES frames a run (0: none); ci.sh asks for it in a
# boot of its own, with no tests. Its figures never change the result.
if [ "$bench" -gt 0 ]; then
  set +f
  waited=0
  until [ "$(panel_nodes | wc -l)" -eq 2 ] || [ $waited -gt 100 ]; do
    waited=$((waited + 1))
    sleep 0.1
  done
  udevadm settle --timeout=10
  sh /opt/tevlcd/guest_bench.sh "$bench" "$bench_rounds" "$(panel_nodes | grep hidraw | head -n1)"
fi
result $status
