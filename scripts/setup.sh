#!/usr/bin/env bash
# Installs, from Debian's packages, what the Linux build, the tests and the
# tools need. Installs only what is missing, so a second run costs nothing.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/apt_common.sh"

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
  help2man
  man-db
  dpkg-dev
  build-essential
  bash-completion
  python3
  ffmpeg
  libudev-dev
  libsystemd-dev
  dbus-daemon
  umockdev
  libumockdev-dev
  libjpeg62-turbo-dev
  libpng-dev
  libspng-dev
  libwebp-dev
  libavformat-dev
  libavcodec-dev
  libavutil-dev
  libswscale-dev
  libgif-dev
  python3-pil
  libsensors-dev
  libcairo2-dev
  libpango1.0-dev
  libtomlplusplus-dev
  libpcap-dev
  nlohmann-json3-dev
  fonts-dejavu-core
  libjpeg-dev
  libfontconfig-dev
  debhelper
  lintian
  devscripts
)

install_missing setup "${packages[@]}"
