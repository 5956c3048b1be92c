#!/usr/bin/env bash
# The Wine guest's run, in its chroot of the host's root filesystem (started
# by wine_guest_init.sh): udevd, the panel on the device side of dummy_hcd,
# then the Windows checks under Wine against it.
#
#   wine_guest_run.sh OUT     OUT/config names the programs and the prefix
#
# Leaves in OUT the checks' output (checks.log), Wine's messages (wine.log)
# and the panel's record (panel/), and exits with the checks' status.
set -uo pipefail
out=$1
# shellcheck source=/dev/null
source "$out/config"  # PANEL_DEVICE CHECKS DLL WINEPREFIX WINEARCH
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp WINEPREFIX WINEARCH
export WINEDEBUG=fixme-all WINEDLLOVERRIDES="mscoree,mshtml="
started=$SECONDS
# Wine runs only in a prefix owned by its user, and the guest runs it as
# root: a prefix made by another user of the host is handed to root here, in
# the overlay (Wine looks at the prefix's own folder only). Its server's
# folder, which the prefix names, is made afresh under a TMPDIR of the
# guest's own, not looked for in the host's /tmp, where another user may own
# one of that name.
if [ "$(stat -c %u "$WINEPREFIX")" != 0 ]; then chown 0:0 "$WINEPREFIX" || exit 1; fi
TMPDIR=$(mktemp -d /run/tevlcd-wine.XXXXXX) || exit 1
export TMPDIR
say() { echo "wine-guest: [$((SECONDS - started))s] $*"; }

# Wait for a condition, every 0.1 s, for at most LIMIT seconds.
wait_until() {  # LIMIT COMMAND...
  local limit=$1 waited=0
  shift
  until "$@"; do
    waited=$((waited + 1))
    [ "$waited" -gt $((limit * 10)) ] && return 1
    sleep 0.1
  done
}

# Wine follows the panel's coming and going through udev's events.
mkdir -p /run/udev
if /lib/systemd/systemd-udevd --daemon 2>"$out/udevd.log"; then
  udevadm trigger --action=add
else
  say "udevd did not start"
  exit 1
fi

records="$out/panel"
mkdir -p "$records"
"$PANEL_DEVICE" "$records" 2>"$out/panel_device.log" &
wait_until 20 test -f "$records/ready" || { say "the panel did not come up"; exit 1; }

# udevadm settle does not work in a chroot: the panel's hidraw node is
# waited for instead.
# shellcheck disable=SC2317  # run through wait_until
panel_hidraw() {
  local uevent
  for uevent in /sys/class/hidraw/*/device/uevent; do
    if grep -qx 'HID_ID=0003:00000B05:00001988' "$uevent" 2>/dev/null; then
      node=/dev/$(basename "$(dirname "$(dirname "$uevent")")")
      [ -c "$node" ] && return 0
    fi
  done
  return 1
}
wait_until 20 panel_hidraw || { say "the panel's hidraw node did not appear"; exit 1; }
say "the panel is up at $node"

winpath() { local p=$1; echo "Z:${p//\//\\}"; }
udc=$(ls /sys/class/udc | head -n1)
status=0
timeout 480 wine "$CHECKS" "$(winpath "$DLL")" "$(winpath "$records")" \
  "$(winpath /sys/kernel/config/usb_gadget/panel/UDC)" "$udc" \
  >"$out/checks.log" 2>"$out/wine.log" || status=$?
say "the checks ended with status $status"
timeout 30 wineserver -k 2>/dev/null || true
exit "$status"
