#!/usr/bin/env bash
# The install tests: what `cmake --install` and the Debian package put in
# place, used the way a user and a host's developer use them, with the build
# tree out of reach.
#
#   scripts/install_test.sh BUILD_DIR
#
# BUILD_DIR is a built Release tree configured for the prefix /usr, with its
# package made (`./run package` makes build/release so). The script installs
# it into a scratch prefix and, with DESTDIR, into a scratch root; renames the
# build tree for as long as the checks run; builds two small hosts against the
# installed library, one with pkg-config and one with find_package; runs the
# installed tool; checks the package's contents and runs the tool it holds;
# and makes a library-only build (build/library-only) with the tool, the
# tests, the benchmarks and the simulated world left out. Every check runs;
# each prints one "ok" or "FAILED" line, and the last line counts them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: scripts/install_test.sh BUILD_DIR (a configured and built tree)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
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
debs=("$build"/tevlcd_"$version"_*.deb)
[ -f "${debs[0]}" ] || {
  echo "install_test: no tevlcd_${version}_*.deb in $build (run cpack there)" >&2
  exit 2
}
deb=${debs[0]}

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
deb="$away/${deb#"$build"/}"

host_reports_no_panel_stream() {  # HOST
  local out
  out=$("$1") || return 1
  echo "$out"
  grep -qx "built against tevlcd $version" <<<"$out" &&
    grep -q "^stream to panel [0-9]*: 1$" <<<"$out"
}

build_pkg_config_host() {
  local flags
  local -x PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  pkg-config --modversion tevlcd | grep -qx "$version" &&
    read -ra flags < <(pkg-config --cflags --libs tevlcd) &&
    echo "pkg-config --cflags --libs tevlcd: ${flags[*]}" &&
    g++ -std=c++17 -Wall -Wextra -Werror -o "$scratch/pkg-config-host" tests/install/host.cpp \
      "${flags[@]}" -Wl,-rpath,"$prefix/$libdir"
}

build_cmake_host() {  # BUILD_DIR [CMAKE ARGS...]
  local dir=$1
  shift
  cmake -S tests/install/cmake_host -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@" &&
    cmake --build "$dir"
}

# The host links the installed library, not one from elsewhere.
links_installed_library() {  # HOST
  ldd "$1" | grep -F "libtevlcd.so.$major => $prefix/$libdir/libtevlcd.so.$major"
}

check "a host builds with pkg-config --cflags --libs tevlcd" build_pkg_config_host
check "the pkg-config host runs against the installed library" \
  host_reports_no_panel_stream "$scratch/pkg-config-host"
check "the pkg-config host links the installed library" \
  links_installed_library "$scratch/pkg-config-host"
check "a host builds with find_package(tevlcd 0.2) and tevlcd::tevlcd" \
  build_cmake_host "$scratch/cmake-host"
check "the find_package host runs against the installed library" \
  host_reports_no_panel_stream "$scratch/cmake-host/host"
check "the find_package host links the installed library" \
  links_installed_library "$scratch/cmake-host/host"
refuses_next_major() {
  ! build_cmake_host "$scratch/cmake-host-next" -DTEVLCD_WANTED=$((major + 1)).0
}
check "find_package(tevlcd $((major + 1)).0) is refused" refuses_next_major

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

man_page_is_the_tools() {
  gzip -dc "$1/share/man/man1/tevlcd.1.gz" >"$scratch/tevlcd.1" &&
    grep -q "^\.TH TEVLCD \"1\" .*\"tevlcd $version\"" "$scratch/tevlcd.1" &&
    grep -q '^\.SH "EXIT STATUS"' "$scratch/tevlcd.1" &&
    man -l "$scratch/tevlcd.1" 2>&1 >/dev/null | (! grep .)
}

# What bash completes after "tevlcd " and after "tevlcd --ver", with the
# installed completion loaded as bash-completion loads it.
completes() {  # COMPLETION_FILE WORD EXPECTED...
  local file=$1 word=$2 got
  shift 2
  got=$(PATH="$prefix/bin:$PATH" bash -c '
    . /usr/share/bash-completion/bash_completion
    . "$1"
    COMP_WORDS=(tevlcd "$2"); COMP_CWORD=1; COMP_LINE="tevlcd $2"; COMP_POINT=${#COMP_LINE}
    _tevlcd tevlcd "$2" tevlcd
    printf "%s\n" "${COMPREPLY[@]}"' _ "$file" "$word") || return 1
  echo "completions: ${got//$'\n'/ }"
  local w
  for w in "$@"; do grep -qx -- "$w" <<<"$got" || return 1; done
}

run_installed_tool() {  # ROOT LABEL
  local root=$1 label=$2 path=$PATH
  PATH="$root/bin:$PATH"
  check "$label: tevlcd is the one on PATH" test "$(command -v tevlcd)" = "$root/bin/tevlcd"
  check "$label: tevlcd --version" tool_prints "tevlcd $version" --version
  check "$label: tevlcd --simulate 1 count" prints_count 1 --simulate 1 count
  check "$label: tevlcd --simulate 1 --out DIR show PICTURE" shows_picture "$scratch/$label-out"
  check "$label: tevlcd count over the real library" counts_real_panels
  PATH=$path
}

run_installed_tool "$prefix" prefix
run_installed_tool "$root/usr" destdir
check "the man page is the tool's, at its version" man_page_is_the_tools "$prefix"
check "bash completes the verbs" \
  completes "$prefix/share/bash-completion/completions/tevlcd" "" count caps show fill pattern raw play
check "bash completes --version" \
  completes "$prefix/share/bash-completion/completions/tevlcd" --ver --version

# --- The Debian package ------------------------------------------------------

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
package_paths=(
  "./usr/bin/tevlcd"
  "./usr/include/tevlcd.h"
  "./usr/lib/$multiarch/libtevlcd.so.$version"
  "./usr/lib/$multiarch/libtevlcd.so.$major"
  "./usr/lib/$multiarch/libtevlcd.so"
  "./usr/lib/$multiarch/pkgconfig/tevlcd.pc"
  "./usr/lib/$multiarch/cmake/tevlcd/tevlcdConfig.cmake"
  "./usr/lib/$multiarch/tevlcd/libtevlcd-sim.so"
  "./usr/lib/udev/rules.d/70-tevlcd.rules"
  "./usr/share/man/man1/tevlcd.1.gz"
  "./usr/share/bash-completion/completions/tevlcd"
)

package_holds_debian_paths() {
  local listing p missing=0
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  for p in "${package_paths[@]}"; do
    if ! grep -qx -- "$p" <<<"$listing"; then
      echo "not in the package: $p"
      missing=1
    fi
  done
  return $missing
}

# The run-time dependencies come from the ELF files, not from a list.
package_depends_on_runtime() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  grep -q "libtinyxml2.6.2v5" <<<"$depends" && grep -q "libusb-1.0-0" <<<"$depends" &&
    grep -q "libstdc++6" <<<"$depends" && ! grep -q "tevlcd" <<<"$depends"
}

package_scripts_parse() {
  dpkg-deb -e "$deb" "$scratch/control" &&
    sh -n "$scratch/control/postinst" && sh -n "$scratch/control/postrm" &&
    grep -qx "libtevlcd $major tevlcd (>= $version)" "$scratch/control/shlibs" &&
    grep -qx "activate-noawait ldconfig" "$scratch/control/triggers"
}

# What apt would do with it on this release: install it and what it needs.
apt_would_install() {
  apt-get install --simulate -q "$deb" 2>&1 | tee "$scratch/apt.log" >/dev/null
  grep -q "^Inst tevlcd " "$scratch/apt.log" || grep -q "tevlcd is already the newest" "$scratch/apt.log"
}

check "the package is $(basename "$deb") of $(dpkg --print-architecture)" \
  test "$(basename "$deb")" = "tevlcd_${version}_$(dpkg --print-architecture).deb"
check "the package holds the files in their Debian places" package_holds_debian_paths
check "the package depends on the libraries its files need" package_depends_on_runtime
check "the package's scripts parse; it has a shlibs file and the ldconfig trigger" \
  package_scripts_parse
check "apt-get install --simulate takes the package" apt_would_install
check "the package's files unpack into a scratch root" \
  dpkg-deb -x "$deb" "$scratch/package-root"
run_installed_tool "$scratch/package-root/usr" package

# With TEVLCD_TEST_APT_INSTALL=1, and as root, also on this machine: apt-get
# installs the package with what it needs, the tool runs from /usr/bin, and
# apt-get removes it with every file it brought.
apt_round_trip() {
  apt-get install -y -q -o DPkg::Lock::Timeout=600 "$deb" &&
    [ "$(command -v tevlcd)" = /usr/bin/tevlcd ] &&
    [ "$(tevlcd --version)" = "tevlcd $version" ] &&
    [ "$(tevlcd --simulate 1 count | head -n 1)" = 1 ] &&
    dpkg -L tevlcd >"$scratch/package-files" &&
    apt-get remove --purge -y -q -o DPkg::Lock::Timeout=600 tevlcd &&
    ! dpkg -s tevlcd 2>/dev/null | grep -q '^Status: install' &&
    ! grep -E '\.(so[.0-9]*|h|pc|cmake|rules|gz)$|/bin/tevlcd$' "$scratch/package-files" |
      xargs -r ls -d 2>/dev/null | grep .
}
if [ "${TEVLCD_TEST_APT_INSTALL:-0}" = 1 ]; then
  if dpkg -s tevlcd >/dev/null 2>&1; then
    echo "FAILED  apt-get install and remove: tevlcd is installed already; remove it first"
    failed=$((failed + 1))
  else
    check "apt-get installs the package, the tool runs from PATH, apt-get removes it" apt_round_trip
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
