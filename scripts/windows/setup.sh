#!/usr/bin/env bash
# Installs what the Windows builds and the Wine run need, from Debian's
# packages: the MinGW-w64 cross compilers (win32 thread model, so that no
# winpthread DLL is needed), their binutils, and Wine for 64-bit and, through
# the i386 architecture, for 32-bit programs. Does nothing that is already done.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "windows setup: everything is installed"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root timeout 600 apt-get update -q
as_root timeout 1800 apt-get install -y -q --no-install-recommends "${missing[@]}"
