#!/usr/bin/env bash
# Packs the Wine guest's initramfs:
#
#   make_wine_initramfs.sh KERNEL_DIRECTORY OUTPUT
#
# busybox and the kernel modules of the USB stack, of 9p over virtio and of
# the overlay; everything else the guest runs comes from the host's root
# filesystem, shared into it.
set -euo pipefail

kernel=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,lib/modules}

cp /bin/busybox "$root/bin/busybox"
install -m 0755 "$here/wine_guest_init.sh" "$root/init"

# The modules the guest needs, each after the modules it depends on, as
# their own "depends=" entries name them.
wanted=(dummy_hcd configfs usb_f_hid usb_f_fs hid-generic usbhid virtio_pci 9pnet_virtio 9p overlay)
modules=$(ls -d "$kernel"/lib/modules/*/kernel)
order=()
add_module() {  # NAME (with - or _)
  local name=$1 file dependency
  file=$(find "$modules" \( -name "$name.ko*" -o -name "${name//_/-}.ko*" -o -name "${name//-/_}.ko*" \) | head -n1)
  [ -n "$file" ] || { echo "make_wine_initramfs: no module $name" >&2; exit 1; }
  local base
  base=$(basename "$file")
  base=${base%%.ko*}
  case " ${order[*]} " in *" $base "*) return ;; esac
  case "$file" in
    *.ko.xz) xz -dc "$file" > "$root/lib/modules/$base.ko" ;;
    *.ko.zst) zstd -dcq "$file" > "$root/lib/modules/$base.ko" ;;
    *) cp "$file" "$root/lib/modules/$base.ko" ;;
  esac
  for dependency in $(tr '\0' '\n' < "$root/lib/modules/$base.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
    add_module "$dependency"
  done
  order+=("$base")
}
for module in "${wanted[@]}"; do add_module "$module"; done
printf '%s\n' "${order[@]}" > "$root/lib/modules/order"

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 > "$output"
