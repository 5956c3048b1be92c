#!/usr/bin/env bash
# The install tests: what `cmake --install` and the Debian packages put in
# place, used the way a user and a host's developer use them, with the build
# trees out of reach.
#
#   scripts/install_test.sh BUILD_DIR PACKAGES_DIR
#
# BUILD_DIR is a built Release tree configured for the prefix /usr; the
# script installs it into a scratch prefix and, with DESTDIR, into a scratch
# root, renames it for as long as the checks run, builds two small hosts
# against the installed library (one with pkg-config, one with find_package)
# and runs the installed tool. PACKAGES_DIR holds the Debian packages and
# their .changes file (`./run package` leaves them in build/packages/): the
# script checks them with lintian and hardening-check, checks their files,
# relations and control files, unpacks them into a scratch root and runs the
# tool and both hosts from there; with TEVLCD_TEST_APT_INSTALL=1 it also
# installs them on this machine with apt-get (as root, or through sudo), runs
# the tool and the hosts from /usr, purges them and checks that nothing of
# them is left. Last it makes a library-only build (build/library-only) with
# the tool, the tests, the benchmarks and the simulated world left out. Every
# check runs; each prints one "ok" or "FAILED" line, and the last line counts
# them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/apt_common.sh

if [ $# -ne 2 ] || [ ! -f "$1/CMakeCache.txt" ] || [ ! -d "$2" ]; then
  echo "usage: scripts/install_test.sh BUILD_DIR PACKAGES_DIR" \
    "(a configured and built tree, and the folder of the built packages)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
packages=$(cd "$2" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
configured_prefix=$(cache_value CMAKE_INSTALL_PREFIX)
if [ "$configured_prefix" != /usr ]; then
  echo "install_test: $build is configured for the prefix '$configured_prefix', not /usr" >&2
  exit 2
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
package_names=(libtevlcd$major libtevlcd-dev tevlcd)
debs=()
for name in "${package_names[@]}"; do
  deb="$packages/${name}_${version}_$arch.deb"
  [ -f "$deb" ] || {
    echo "install_test: no $(basename "$deb") in $packages (./run package makes it)" >&2
    exit 2
  }
  debs+=("$deb")
done
changes="$packages/tevlcd_${version}_$arch.changes"
[ -f "$changes" ] || {
  echo "install_test: no $(basename "$changes") in $packages" >&2
  exit 2
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tevlcd-install.XXXXXX")
away="$build.out-of-reach"
restore() {
  if [ -d "$away" ]; then mv "$away" "$build"; fi
  rm -rf "$scratch"
}
trap restore EXIT

passed=0
failed=0
# check WHAT COMMAND...: runs the command, its output kept aside; says ok, or
# FAILED with the output.
check() {
  local what=$1 status=0
  shift
  "$@" >"$scratch/check.log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok      $what"
  else
    failed=$((failed + 1))
    echo "FAILED  $what"
    sed 's/^/        | /' "$scratch/check.log"
  fi
}

# --- The files and what they say -------------------------------------------

installed_files=(
  "bin/tevlcd"
  "include/tevlcd.h"
  "$libdir/libtevlcd.so.$version"
  "$libdir/libtevlcd.so.$major"
  "$libdir/libtevlcd.so"
  "$libdir/pkgconfig/tevlcd.pc"
  "$libdir/cmake/tevlcd/tevlcdConfig.cmake"
  "$libdir/cmake/tevlcd/tevlcdConfigVersion.cmake"
  "$libdir/cmake/tevlcd/tevlcdTargets.cmake"
  "$libdir/tevlcd/libtevlcd-sim.so"
  "lib/udev/rules.d/70-tevlcd.rules"
  "share/man/man1/tevlcd.1.gz"
  "share/man/man5/tevlcd-theme.5.gz"
  "share/bash-completion/completions/tevlcd"
)

has_files() {  # ROOT
  local f missing=0
  for f in "${installed_files[@]}"; do
    if [ ! -e "$1/$f" ]; then
      echo "missing: $f"
      missing=1
    fi
  done
  return $missing
}

# The two links lead to the versioned file, whose SONAME is libtevlcd.so.MAJOR.
library_is_versioned() {  # ROOT
  local lib="$1/$libdir"
  [ "$(readlink "$lib/libtevlcd.so")" = "libtevlcd.so.$major" ] &&
    [ "$(readlink "$lib/libtevlcd.so.$major")" = "libtevlcd.so.$version" ] &&
    readelf -d "$lib/libtevlcd.so.$version" | grep -F "(SONAME)" |
    grep -qF "[libtevlcd.so.$major]"
}

# A Release install carries no symbol table, only the dynamic symbols.
is_stripped() {  # FILE
  ! readelf -S "$1" | grep -qF ".symtab"
}

# The library's dynamic functions are exactly those of src/exports.map.
exports_are_the_listed_ones() {  # ROOT
  local listed actual
  listed=$(sed -n '/global:/,/local:/p' src/exports.map | grep -oE '^ *[A-Za-z_][A-Za-z0-9_]*;' |
    tr -d ' ;' | sort)
  actual=$(nm -D --defined-only "$1/$libdir/libtevlcd.so.$version" | awk '$2 == "T" { print $3 }' |
    sort)
  diff <(echo "$listed") <(echo "$actual")
}

# The tool's run path is relative to the tool: the prefix may move.
run_path_is_relative() {  # FILE
  local runpath
  runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  echo "RUNPATH: $runpath"
  [ -n "$runpath" ] && ! tr ':' '\n' <<<"$runpath" | grep -qv '^\$ORIGIN'
}

pc_prefix_is() {  # ROOT PREFIX
  grep -qx "prefix=$2" "$1/$libdir/pkgconfig/tevlcd.pc"
}

prefix=$scratch/prefix
root=$scratch/root
check "cmake --install --prefix into a scratch prefix" cmake --install "$build" --prefix "$prefix"
check "cmake --install with DESTDIR into a scratch root" \
  env DESTDIR="$root" cmake --install "$build"
check "the prefix has every installed file" has_files "$prefix"
check "the DESTDIR root has every installed file under /usr" has_files "$root/usr"
check "both installs hold the same files" \
  diff <(cd "$prefix" && find . | sort) <(cd "$root/usr" && find . | sort)
check "tevlcd.pc names the prefix installed to" pc_prefix_is "$prefix" "$prefix"
check "tevlcd.pc installed with DESTDIR names /usr" pc_prefix_is "$root/usr" /usr
check "libtevlcd.so -> .so.$major -> .so.$version, SONAME libtevlcd.so.$major" \
  library_is_versioned "$prefix"
check "the installed library is stripped" is_stripped "$prefix/$libdir/libtevlcd.so.$version"
check "the installed tool is stripped" is_stripped "$prefix/bin/tevlcd"
check "the library exports exactly the functions of src/exports.map" \
  exports_are_the_listed_ones "$prefix"
check "the tool's run path is relative" run_path_is_relative "$prefix/bin/tevlcd"
check "the simulated world is not on the loader's public path" \
  test ! -e "$prefix/$libdir/libtevlcd-sim.so" -a ! -e "$prefix/$libdir/libtevsim.so"

# --- With the build tree out of reach ----------------------------------------

mv "$build" "$away"
cp docs/demo-panel-0.png "$scratch/picture.png"

host_reports_no_panel_stream() {  # HOST
  local out
  out=$("$1") || return 1
  echo "$out"
  grep -qx "built against tevlcd $version" <<<"$out" &&
    grep -q "^stream to panel [0-9]*: 1$" <<<"$out"
}

# The host of tests/install/host.cpp, built with pkg-config's flags for
# tevlcd. ROOT is where the files are: a prefix installed to (the .pc file
# names it), a root whose /usr they were unpacked into (pkg-config puts the
# root before each path, as for a sysroot), or / for the system's own.
build_pkg_config_host() {  # KIND ROOT OUT
  local kind=$1 root=$2 out=$3 flags lib
  local -x PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
  case $kind in
    prefix) PKG_CONFIG_PATH="$root/$libdir/pkgconfig" lib="$root/$libdir" ;;
    sysroot)
      PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig" PKG_CONFIG_SYSROOT_DIR=$root
      lib="$root/usr/lib/$multiarch"
      ;;
    system) lib="" ;;
  esac
  pkg-config --modversion tevlcd | grep -qx "$version" &&
    read -ra flags < <(pkg-config --cflags --libs tevlcd) &&
    echo "pkg-config --cflags --libs tevlcd: ${flags[*]}" &&
    g++ -std=c++17 -Wall -Wextra -Werror -o "$out" tests/install/host.cpp "${flags[@]}" \
      ${lib:+-Wl,-rpath,"$lib"}
}

build_cmake_host() {  # PREFIX BUILD_DIR [CMAKE ARGS...]
  local prefix=$1 dir=$2
  shift 2
  cmake -S tests/install/cmake_host -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@" &&
    cmake --build "$dir"
}

# The host links the library in LIBDIR, not one from elsewhere (on a merged
# /usr the loader may name it by its /lib path).
links_library_in() {  # HOST LIBDIR
  local found
  found=$(ldd "$1" | sed -n "s/^[[:space:]]*libtevlcd\.so\.$major => \([^ ]*\) .*/\1/p")
  echo "libtevlcd.so.$major => $found"
  [ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$2/libtevlcd.so.$major")" ]
}

refuses_next_major() {  # PREFIX BUILD_DIR
  ! build_cmake_host "$1" "$2" -DTEVLCD_WANTED=$((major + 1)).0
}

# Both hosts, built and run against the library of LIBDIR.
build_and_run_hosts() {  # LABEL KIND ROOT CMAKE_PREFIX LIBDIR
  local label=$1 kind=$2 root=$3 cmake_prefix=$4 lib=$5
  check "$label: a host builds with pkg-config --cflags --libs tevlcd" \
    build_pkg_config_host "$kind" "$root" "$scratch/$label-pkg-config-host"
  check "$label: the pkg-config host runs against the installed library" \
    host_reports_no_panel_stream "$scratch/$label-pkg-config-host"
  check "$label: the pkg-config host links the installed library" \
    links_library_in "$scratch/$label-pkg-config-host" "$lib"
  check "$label: a host builds with find_package(tevlcd 0.2) and tevlcd::tevlcd" \
    build_cmake_host "$cmake_prefix" "$scratch/$label-cmake-host"
  check "$label: the find_package host runs against the installed library" \
    host_reports_no_panel_stream "$scratch/$label-cmake-host/host"
  check "$label: the find_package host links the installed library" \
    links_library_in "$scratch/$label-cmake-host/host" "$lib"
}

build_and_run_hosts prefix prefix "$prefix" "$prefix" "$prefix/$libdir"
check "find_package(tevlcd $((major + 1)).0) is refused" \
  refuses_next_major "$prefix" "$scratch/cmake-host-next"

# The installed tool, from PATH.
tool_prints() {  # EXPECTED ARGS...: tevlcd's standard output is exactly EXPECTED
  local expected=$1 out
  shift
  out=$(tevlcd "$@") || return 1
  echo "stdout: $out"
  [ "$out" = "$expected" ]
}

shows_picture() {  # OUT_DIR
  tevlcd --simulate 1 --out "$1" show "$scratch/picture.png" &&
    [ "$(head -c 8 "$1/panel-0.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
}

# The first line of standard output is the count (a simulated run adds its
# traffic account after it).
prints_count() {  # EXPECTED ARGS...
  local expected=$1 out
  shift
  out=$(tevlcd "$@") || return 1
  echo "stdout: $out"
  [ "$(head -n 1 <<<"$out")" = "$expected" ]
}

# Without --simulate the tool finds the installed library itself; on a
# machine without a panel it counts none, with panels some.
counts_real_panels() {
  local out
  out=$(tevlcd count) || return 1
  echo "stdout: $out"
  [[ "$out" =~ ^[0-9]+$ ]]
}

man_page_is_the_tools() {  # MAN_PAGE
  gzip -dc "$1" >"$scratch/tevlcd.1" &&
    grep -q "^\.TH TEVLCD \"1\" .*\"tevlcd $version\"" "$scratch/tevlcd.1" &&
    grep -q '^\.SH "EXIT STATUS"' "$scratch/tevlcd.1" &&
    man -l "$scratch/tevlcd.1" 2>&1 >/dev/null | (! grep .)
}

# The theme format's page, at the tool's version, naming the themes folder
# and the user unit of the prefix the build was configured for (a tool
# installed elsewhere finds its themes beside itself), read by man without a
# warning.
theme_page_reads() {  # MAN_PAGE
  gzip -dc "$1" >"$scratch/tevlcd-theme.5" &&
    grep -q "^\.TH TEVLCD\\\\-THEME 5 .*\"tevlcd $version\"" "$scratch/tevlcd-theme.5" &&
    grep -q '^\.SH FILES' "$scratch/tevlcd-theme.5" &&
    grep -qxF ".I $configured_prefix/share/tevlcd/themes/" "$scratch/tevlcd-theme.5" &&
    grep -qF ".I $configured_prefix/lib/systemd/user/tevlcd\\-dashboard.service" \
      "$scratch/tevlcd-theme.5" &&
    MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$scratch/tevlcd-theme.5" 2>&1 >/dev/null |
    (! grep .)
}

# What bash completes after "tevlcd " and after "tevlcd --ver", with the
# installed completion loaded as bash-completion loads it and the tool of BIN
# first on PATH.
completes() {  # COMPLETION_FILE BIN WORD EXPECTED...
  local file=$1 bin=$2 word=$3 got
  shift 3
  got=$(PATH="$bin:$PATH" bash -c '
    . /usr/share/bash-completion/bash_completion
    . "$1"
    COMP_WORDS=(tevlcd "$2"); COMP_CWORD=1; COMP_LINE="tevlcd $2"; COMP_POINT=${#COMP_LINE}
    _tevlcd tevlcd "$2" tevlcd
    printf "%s\n" "${COMPREPLY[@]}"' _ "$file" "$word") || return 1
  echo "completions: ${got//$'\n'/ }"
  local w
  for w in "$@"; do grep -qx -- "$w" <<<"$got" || return 1; done
}

run_installed_tool() {  # USR LABEL: the tool of USR/bin, first on PATH
  local usr=$1 label=$2 path=$PATH
  PATH="$usr/bin:$PATH"
  check "$label: tevlcd is the one on PATH" test "$(command -v tevlcd)" = "$usr/bin/tevlcd"
  check "$label: tevlcd --version" tool_prints "tevlcd $version" --version
  check "$label: tevlcd --simulate 1 count" prints_count 1 --simulate 1 count
  check "$label: tevlcd --simulate 1 --out DIR show PICTURE" shows_picture "$scratch/$label-out"
  check "$label: tevlcd count over the real library" counts_real_panels
  PATH=$path
  check "$label: the man page is the tool's, at its version" \
    man_page_is_the_tools "$usr/share/man/man1/tevlcd.1.gz"
  check "$label: the theme format's man page, at its version" \
    theme_page_reads "$usr/share/man/man5/tevlcd-theme.5.gz"
  check "$label: bash completes the verbs" \
    completes "$usr/share/bash-completion/completions/tevlcd" "$usr/bin" "" \
    count caps show fill pattern raw play
  check "$label: bash completes --version" \
    completes "$usr/share/bash-completion/completions/tevlcd" "$usr/bin" --ver --version
}

run_installed_tool "$prefix" prefix
run_installed_tool "$root/usr" destdir

# --- The Debian packages -----------------------------------------------------

# What each package holds, as dpkg-deb lists it; every file the CMake install
# puts in place is in one of them.
libdir_m=usr/lib/$multiarch
package_paths_libtevlcd=(
  "./$libdir_m/libtevlcd.so.$version"
  "./$libdir_m/libtevlcd.so.$major"
)
package_paths_dev=(
  "./usr/include/tevlcd.h"
  "./$libdir_m/libtevlcd.so"
  "./$libdir_m/pkgconfig/tevlcd.pc"
  "./$libdir_m/cmake/tevlcd/tevlcdConfig.cmake"
  "./$libdir_m/cmake/tevlcd/tevlcdConfigVersion.cmake"
  "./$libdir_m/cmake/tevlcd/tevlcdTargets.cmake"
)
package_paths_tool=(
  "./usr/bin/tevlcd"
  "./$libdir_m/tevlcd/libtevlcd-sim.so"
  "./$libdir_m/tevlcd/libtevsim.so"
  "./usr/lib/udev/rules.d/70-tevlcd.rules"
  "./usr/lib/systemd/user/tevlcd-dashboard.service"
  "./usr/lib/systemd/user/tevlcd-dashboard@.service"
  "./usr/share/man/man1/tevlcd.1.gz"
  "./usr/share/man/man5/tevlcd-theme.5.gz"
  "./usr/share/bash-completion/completions/tevlcd"
  "./usr/share/tevlcd/themes/default.toml"
)

deb_files() {  # DEB: the package's files and links, not its folders
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }'
}

package_holds() {  # DEB PATH...
  local deb=$1 listing p missing=0
  shift
  listing=$(deb_files "$deb")
  for p in "$@"; do
    if ! grep -qx -- "$p" <<<"$listing"; then
      echo "not in $(basename "$deb"): $p"
      missing=1
    fi
  done
  return $missing
}

# dpkg refuses to unpack a file that another package holds already.
no_file_in_two_packages() {
  local f
  for f in "${debs[@]}"; do deb_files "$f"; done | sort | uniq -d | (! grep .)
}

# The packages hold every file that the CMake install puts in place, and
# only those besides their documentation.
# (The CMake package's file for the build type is named after it: Release in
# the CMake build, None in Debian's.)
packages_hold_what_is_installed() {
  local config='s/tevlcdTargets-[a-z]*\.cmake$/tevlcdTargets-CONFIG.cmake/'
  diff <(cd "$root" && find . ! -type d | sed "$config" | sort) \
    <(for f in "${debs[@]}"; do deb_files "$f"; done | grep -v '^\./usr/share/doc/' |
      sed "$config" | sort)
}

check "${package_names[0]} holds the library" package_holds "${debs[0]}" \
  "${package_paths_libtevlcd[@]}"
check "${package_names[1]} holds the header, the link, tevlcd.pc and the CMake package" \
  package_holds "${debs[1]}" "${package_paths_dev[@]}"
check "${package_names[2]} holds the tool, its simulated world, the rule, unit, man page and themes" \
  package_holds "${debs[2]}" "${package_paths_tool[@]}"
check "no file is in two packages" no_file_in_two_packages
check "the packages hold what cmake --install puts in place" packages_hold_what_is_installed

field_of() {  # DEB FIELD
  dpkg-deb -f "$1" "$2"
}

# Each relation of the list is one of FIELD's, word for word.
relations_include() {  # DEB FIELD RELATION...
  local deb=$1 field=$2 value r missing=0
  shift 2
  value=$(field_of "$deb" "$field")
  echo "$field: $value"
  for r in "$@"; do
    if ! tr ',' '\n' <<<"$value" | sed 's/^ *//; s/ *$//' | grep -qxF -- "$r"; then
      echo "not in $field: $r"
      missing=1
    fi
  done
  return $missing
}

# The library's run-time dependencies come from its ELF file (dpkg-shlibdeps),
# and none of them is one of this source's packages.
library_depends_on_its_runtime() {
  local depends
  depends=$(field_of "${debs[0]}" Depends)
  echo "Depends: $depends"
  grep -q "libtinyxml2.6.2v5" <<<"$depends" && grep -q "libusb-1.0-0" <<<"$depends" &&
    grep -q "libudev1" <<<"$depends" && grep -q "libstdc++6" <<<"$depends" &&
    ! grep -q "tevlcd" <<<"$depends"
}

# The symbols file lists exactly the exported functions of src/exports.map,
# each with the version it came in: not after this one, not before the first
# version with this SONAME.
symbols_are_the_exports() {
  local listed in_file bad
  dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./symbols >"$scratch/symbols" || return 1
  cat "$scratch/symbols"
  head -n 1 "$scratch/symbols" | grep -qx "libtevlcd.so.$major ${package_names[0]} #MINVER#" ||
    return 1
  listed=$(sed -n '/global:/,/local:/p' src/exports.map | grep -oE '^ *[A-Za-z_][A-Za-z0-9_]*;' |
    tr -d ' ;' | sort)
  in_file=$(sed -nE 's/^ ([A-Za-z_][A-Za-z0-9_]*)@Base .*/\1/p' "$scratch/symbols" | sort)
  diff <(echo "$listed") <(echo "$in_file") || return 1
  bad=$(sed -nE 's/^ [A-Za-z_][A-Za-z0-9_]*@Base ([^ ]+)$/\1/p' "$scratch/symbols" |
    while read -r v; do
      dpkg --compare-versions "$v" ge 0.2.0 && dpkg --compare-versions "$v" le "$version" ||
        echo "$v"
    done)
  [ -z "$bad" ] || { echo "versions out of range: $bad"; return 1; }
}

control_file_of() {  # DEB FILE: prints the control member FILE
  dpkg-deb --ctrl-tarfile "$1" | tar -xO "./$2"
}

scripts_parse() {
  local script
  for script in postinst postrm; do
    control_file_of "${debs[2]}" "$script" >"$scratch/$script" && sh -n "$scratch/$script" ||
      return 1
  done
  control_file_of "${debs[0]}" triggers | grep -qx "activate-noawait ldconfig"
}

check "${package_names[0]} depends on the libraries its ELF file needs" \
  library_depends_on_its_runtime
check "${package_names[0]}'s symbols file lists every export and the version it came in" \
  symbols_are_the_exports
check "${package_names[1]} depends on the library of its version and TinyXML's headers" \
  relations_include "${debs[1]}" Depends "${package_names[0]} (= $version)" libtinyxml-dev
check "tevlcd depends on the library of its version (it loads it by name)" \
  relations_include "${debs[2]}" Depends "${package_names[0]} (= $version)"
check "tevlcd recommends the dashboard's font and bash-completion" \
  relations_include "${debs[2]}" Recommends fonts-dejavu-core bash-completion
check "tevlcd's maintainer scripts parse; ${package_names[0]} refreshes the loader's cache" \
  scripts_parse

# lintian at its default profile: no error and no warning on the packages
# and the .changes file (its overrides, each with its reason, are in debian/).
# Its temporary files, which it leaves behind, go with the scratch folder.
lintian_is_clean() {
  TMPDIR="$scratch" lintian --fail-on error,warning "$changes"
}

# Every ELF file in the packages has the hardening of Debian's build flags.
# (Debian 12's build flags have no control-flow protection to look for.)
binaries_are_hardened() {
  local unpacked=$scratch/hardening f elves=()
  mkdir -p "$unpacked"
  for f in "${debs[@]}"; do dpkg-deb -x "$f" "$unpacked"; done
  while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then elves+=("$f"); fi
  done < <(find "$unpacked" -type f -print0)
  [ ${#elves[@]} -ge 4 ] || { echo "only ${#elves[@]} ELF files found"; return 1; }
  hardening-check --nocfprotection "${elves[@]}"
}

check "lintian finds no error or warning" lintian_is_clean
check "hardening-check: PIE, stack protector, fortify, full RELRO in every binary" \
  binaries_are_hardened

# What apt would do with them on this release: install them and what they
# need.
apt_would_install() {
  apt-get install --simulate -q "${debs[@]}" >"$scratch/apt.log" 2>&1
  cat "$scratch/apt.log"
  local name
  for name in "${package_names[@]}"; do
    grep -q "^Inst $name " "$scratch/apt.log" ||
      grep -q "^$name is already the newest" "$scratch/apt.log" || return 1
  done
}
check "apt-get install --simulate takes the three packages" apt_would_install

# Unpacked into a scratch root: the tool and both hosts from there.
package_root=$scratch/package-root
unpack_packages() {
  local f
  for f in "${debs[@]}"; do dpkg-deb -x "$f" "$package_root" || return 1; done
}
check "the packages unpack into a scratch root" unpack_packages
run_installed_tool "$package_root/usr" package
build_and_run_hosts package sysroot "$package_root" "$package_root/usr" \
  "$package_root/$libdir_m"

# With TEVLCD_TEST_APT_INSTALL=1 also on this machine, as root or through
# sudo: apt-get installs the packages with what they need, the tool and the
# hosts run from /usr, apt-get purges them, and nothing of them is left.
apt_install_packages() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
    "${debs[@]}"
}

# A unit enabled for every user is a link under /etc/systemd/user.
no_unit_enabled() {
  ! find /etc/systemd/user -name 'tevlcd-*' 2>/dev/null | grep .
}

# dpkg-shlibdeps gives a host of the library the library's package at the
# version its symbols came in.
host_gets_library_dependency() {
  local dir=$scratch/dependant
  mkdir -p "$dir/debian"
  printf 'Source: host\n\nPackage: host\nArchitecture: any\n' >"$dir/debian/control"
  (cd "$dir" && dpkg-shlibdeps -O "$scratch/apt-cmake-host/host") >"$scratch/shlibdeps" ||
    return 1
  cat "$scratch/shlibdeps"
  local expected
  expected=$(sed -nE 's/^ [A-Za-z_][A-Za-z0-9_]*@Base ([^ ]+)$/\1/p' "$scratch/symbols" |
    sort -V | tail -n 1)
  grep -qE "(^|[ =,])${package_names[0]} \(>= $expected\)(,|$)" "$scratch/shlibdeps"
}

purge_packages() {
  local name
  for name in "${package_names[@]}"; do
    dpkg -L "$name" >>"$scratch/package-files" || return 1
  done
  as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=600 \
    "${package_names[@]}"
}

# No package of them is known to dpkg any more (not even its configuration),
# and none of the files they brought is there.
nothing_left() {
  local name left=0
  for name in "${package_names[@]}"; do
    if dpkg-query -W -f='${db:Status-Abbrev}\n' "$name" 2>/dev/null | grep -qv '^un'; then
      echo "still known to dpkg: $name"
      left=1
    fi
  done
  while IFS= read -r f; do
    if [ -e "$f" ] && [ ! -d "$f" ]; then
      echo "left behind: $f"
      left=1
    fi
  done <"$scratch/package-files"
  no_unit_enabled || left=1
  return $left
}

if [ "${TEVLCD_TEST_APT_INSTALL:-0}" = 1 ]; then
  if dpkg-query -W -f='${db:Status-Abbrev}\n' "${package_names[@]}" 2>/dev/null | grep -qv '^un'; then
    echo "FAILED  apt: a tevlcd package is on this machine already; purge it first"
    failed=$((failed + 1))
  else
    check "apt: apt-get installs the three packages" apt_install_packages
    run_installed_tool /usr apt
    build_and_run_hosts apt system / /usr "/$libdir_m"
    check "apt: dpkg-shlibdeps gives a host the library's package at its symbols' version" \
      host_gets_library_dependency
    check "apt: installing enabled no user unit" no_unit_enabled
    check "apt: apt-get purges the three packages" purge_packages
    check "apt: nothing of them is left" nothing_left
  fi
fi

mv "$away" "$build"

# --- A library-only build ----------------------------------------------------

# Only the library's own dependencies: GoogleTest, Google Benchmark and CLI11
# may not be found, and nothing else the tool needs is looked for.
library_only=build/library-only
library_only_builds() {
  rm -rf "$library_only"
  cmake -S . -B "$library_only" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEVLCD_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DTEVLCD_BUILD_SIMULATION=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON &&
    ! grep -E '^(STB_INCLUDE_DIR|HELP2MAN|GZIP|GTest_DIR|benchmark_DIR|CLI11_DIR)[:=]' \
      "$library_only/CMakeCache.txt" &&
    cmake --build "$library_only" -j "$jobs" &&
    cmake --install "$library_only" --prefix "$scratch/library-only"
}

library_only_is_the_library() {
  local lib=$scratch/library-only/$libdir
  [ -f "$lib/libtevlcd.so.$version" ] && [ -f "$lib/pkgconfig/tevlcd.pc" ] &&
    [ ! -e "$scratch/library-only/bin" ] && [ ! -e "$lib/tevlcd" ] &&
    ! find "$library_only" -name 'libtevsim*' | grep .
}

check "a library-only build configures and builds with only the library's dependencies" \
  library_only_builds
check "the library-only build installs the library and no tool or simulated world" \
  library_only_is_the_library

echo "install: $passed passed, $failed failed"
[ $failed -eq 0 ]
