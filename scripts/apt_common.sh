# shellcheck shell=bash
# What every script that installs Debian packages shares: running a command as
# root, finding and installing the packages that are missing, and the source
# package entry that `apt-get source` needs. Sourced, never run.

# For the package tools that a script runs itself, as the user it runs as.
export DEBIAN_FRONTEND=noninteractive

# Runs the command as root: directly when this is root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Runs a package tool (apt-get, dpkg) as root with no question asked: sudo
# resets the environment, so the settings go on its command line. A package
# that asks something at install (a debconf question, a changed
# configuration file) gets its default answer and keeps the local file;
# nothing reads the terminal, which a CI job or a nohup run does not have.
as_root_apt() {
  as_root env DEBIAN_FRONTEND=noninteractive DEBCONF_NONINTERACTIVE_SEEN=true "$@" </dev/null
}

# Prints, one a line, those of the named packages that are not installed.
missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

# apt-get waits for another apt or dpkg to finish instead of failing at once,
# and gives up after ten minutes.
apt_update() {
  as_root_apt timeout 600 apt-get update -q -o DPkg::Lock::Timeout=600
}

apt_install() {
  as_root_apt timeout 1800 apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 -o Dpkg::Options::=--force-confdef \
    -o Dpkg::Options::=--force-confold "$@"
}

# install_missing LABEL PACKAGE...: installs those of the packages that are
# missing, after updating the package lists; does nothing when none is.
install_missing() {
  local label=$1
  shift
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "$label: installing ${missing[*]}"
  apt_update
  apt_install "${missing[@]}"
}

# True when some enabled source entry already offers source packages.
has_source_entry() {
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*(^|[[:space:]])deb-src([[:space:]]|$))' \
    "${files[@]}"
}

# Adds source entries mirroring the binary entries of this release, so that
# `apt-get source` finds the release's source packages. Returns 0 when it wrote
# an entry (the package lists then need an update) and 1 when one was there.
ensure_source_entry() {
  has_source_entry && return 1
  local codename base=/etc/apt/sources.list.d/tevlcd-deb-src
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME}")"
  local lines stanzas
  # One-line entries: "deb [options] URI suite components" of this release.
  lines="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v c="$codename" '
      $1 == "deb" {
        if ($2 ~ /^\[/ && $2 !~ /\]$/) next
        suite = ($2 ~ /^\[/) ? $4 : $3
        if (suite == c) { $1 = "deb-src"; print }
      }')"
  # deb822 stanzas whose suites include this release.
  stanzas="$(for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '
      function flush() {
        if (isdeb && ours && enabled) { print "Types: deb-src"; printf "%s\n", body }
        isdeb = 0; ours = 0; enabled = 1; body = ""
      }
      BEGIN { enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c) ours = 1 }
      /^Enabled:[[:space:]]*no/ { enabled = 0 }
      { body = body $0 "\n" }
      END { flush() }' "$f"
  done)"
  if [ -z "$lines" ] && [ -z "$stanzas" ]; then
    echo "no package entry of release '$codename' to mirror as a source entry" >&2
    exit 1
  fi
  if [ -n "$lines" ]; then
    printf '%s\n' "$lines" | as_root tee "$base.list" >/dev/null
    echo "added source package entries in $base.list"
  fi
  if [ -n "$stanzas" ]; then
    printf '%s\n' "$stanzas" | as_root tee "$base.sources" >/dev/null
    echo "added source package entries in $base.sources"
  fi
  return 0
}
