#!/usr/bin/env bash
# Installs, from Debian's packages, what the Linux build, the tests and the
# tools need. Installs only what is missing, so a second run costs nothing.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  g++
  cmake
  ninja-build
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libtinyxml-dev
  libstb-dev
  libcli11-dev
  tshark
  clang
  libclang-rt-14-dev
  libusb-1.0-0-dev
  libsensors-dev
  libcairo2-dev
  libpango1.0-dev
  libtomlplusplus-dev
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
as_root timeout 600 apt-get update -q
as_root timeout 1800 apt-get install -y -q --no-install-recommends "${missing[@]}"
