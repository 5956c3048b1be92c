#!/usr/bin/env bash
# Fetches Debian's TinyXML source package into DEST (default:
# build/windows/tinyxml-src of the repository) and unpacks it with Debian's
# patches applied, as dpkg-source does for the package. Adds a source package
# entry to the package sources when there is none. Does nothing when DEST
# already holds the unpacked package.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/../apt_common.sh"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dest="${1:-$repo/build/windows/tinyxml-src}"

if [ -f "$dest/.tevlcd-unpacked" ]; then
  echo "tinyxml source: $dest"
  exit 0
fi

if ensure_source_entry; then apt_update; fi

parent="$(dirname "$dest")"
mkdir -p "$parent"
work="$(mktemp -d "$parent/tinyxml-fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The package lists may predate the source entry: update once and try again.
if ! (cd "$work" && apt-get source -q tinyxml); then
  apt_update
  (cd "$work" && apt-get source -q tinyxml)
fi

unpacked=("$work"/tinyxml-*/)
if [ ${#unpacked[@]} -ne 1 ] || [ ! -f "${unpacked[0]}/tinyxml.h" ]; then
  echo "tinyxml source: no unpacked source tree in $work" >&2
  exit 1
fi
src="${unpacked[0]%/}"

# Every patch of the package's series must have been applied.
if [ -f "$src/debian/patches/series" ]; then
  want="$(grep -vE '^[[:space:]]*(#|$)' "$src/debian/patches/series" | awk '{print $1}')"
  have="$(cat "$src/.pc/applied-patches" 2>/dev/null || true)"
  if [ "$want" != "$have" ]; then
    echo "tinyxml source: Debian's patches were not all applied" >&2
    echo "series:  $want" >&2
    echo "applied: $have" >&2
    exit 1
  fi
fi

rm -rf "$dest"
mv "$src" "$dest"
touch "$dest/.tevlcd-unpacked"
echo "tinyxml source: $dest ($(dpkg-parsechangelog -l "$dest/debian/changelog" -S Version))"
