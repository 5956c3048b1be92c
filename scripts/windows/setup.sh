#!/usr/bin/env bash
# Installs what the Windows builds and the Wine run need, from Debian's
# packages: the MinGW-w64 cross compilers (win32 thread model, so that no
# winpthread DLL is needed), their binutils, Wine for 64-bit and, through the
# i386 architecture, for 32-bit programs, and what `apt-get source` needs to
# fetch and unpack TinyXML's source package. Does nothing that is already done.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/../apt_common.sh"

packages=(
  g++-mingw-w64-i686-win32
  g++-mingw-w64-x86-64-win32
  binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64
  cmake
  make
  dpkg-dev
  wine
  wine64
  wine32:i386
)

mapfile -t missing < <(missing_packages "${packages[@]}")

need_update=false
if ensure_source_entry; then need_update=true; fi
if [ ${#missing[@]} -gt 0 ]; then
  need_update=true
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root_apt dpkg --add-architecture i386
  fi
fi

if ! $need_update; then
  echo "windows setup: everything is installed"
  exit 0
fi

apt_update
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows setup: installing ${missing[*]}"
  apt_install "${missing[@]}"
fi
