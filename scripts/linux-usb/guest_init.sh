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

/opt/tevlcd/real_stack_tests /opt/tevlcd/libtevlcd.so /run/panel --gtest_color=no
result $?
