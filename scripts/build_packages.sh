#!/usr/bin/env bash
# Builds the Debian packages (libtevlcd0, libtevlcd-dev, tevlcd) with
# dpkg-buildpackage from a copy of the checkout, so that the checkout itself
# stays as it is, and leaves them in build/packages/ with their .changes and
# .buildinfo files and the build's log.
#
#   scripts/build_packages.sh [--werror]
#
# --werror makes every compiler warning an error (appended to Debian's build
# flags), as the tests build; Debian's own builds leave warnings as warnings.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=0
case "${1:-}" in
  "") ;;
  --werror) werror=1 ;;
  *)
    echo "usage: scripts/build_packages.sh [--werror]" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The packages carry the library's version: the changelog's must be the
# header's, or the symbols and the package versions would disagree.
version=$(dpkg-parsechangelog -S Version)
header_version=$(sed -nE 's/^#define TEVLCD_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' \
  include/tevlcd.h | paste -sd.)
if [ "$version" != "$header_version" ]; then
  echo "build_packages: debian/changelog is at version $version but include/tevlcd.h at" \
    "$header_version; add a changelog entry (dch -v $header_version)" >&2
  exit 1
fi
dpkg-checkbuilddeps || {
  echo "build_packages: the build dependencies above are missing (scripts/setup.sh installs them)" >&2
  exit 1
}

source_root=build/pkg-src
tree=$source_root/tevlcd-$version
out=build/packages
rm -rf "$source_root" "$out"
mkdir -p "$tree" "$out"

# What the checkout holds as it stands (committed or not, minus what git
# ignores); outside git, everything but the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$tree"
fi

flags=()
if [ $werror -eq 1 ]; then
  flags=(DEB_CFLAGS_APPEND=-Werror DEB_CXXFLAGS_APPEND=-Werror)
fi
echo "package: building with dpkg-buildpackage in $tree (log: $out/build.log)"
if ! (cd "$tree" && env "${flags[@]}" dpkg-buildpackage -us -uc -b -J"$jobs") \
  >"$out/build.log" 2>&1; then
  # The compiler's full command lines make the log's lines long; the end of
  # each says what failed.
  tail -n 25 "$out/build.log" | cut -c -400 >&2
  echo "build_packages: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
mv "$source_root"/*.deb "$source_root"/*.changes "$source_root"/*.buildinfo "$out"/
rm -rf "$source_root"
for f in "$out"/*.deb; do echo "package: $f"; done
