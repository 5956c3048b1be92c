#!/usr/bin/env bash
# What a user with sudo meets and root does not: package installs through
# sudo, which resets the environment, with no terminal to answer a question
# on; and Wine, which runs only in folders of its own user's, on the real
# HID stack in the QEMU guest.
#
#   scripts/sudo_user_check.sh [linux]      (linux: the installs only)
#
# Run by a user with sudo, it checks the installs as that user (the other
# phases run as that user already). Run as root, as CI does, it makes a
# throwaway user with password-free sudo (useradd and a drop-in in
# /etc/sudoers.d), clones this checkout's HEAD into its home, and runs the
# installs and scripts/linux-usb/wine_ci.sh there as that user, then checks
# that the user left nothing in /tmp. The user, its home and the drop-in
# are removed at the end, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
. scripts/apt_common.sh

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# A small package that asks a question when it is installed.
asking_package=macchanger
failed=0
passed=0
check() {  # WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok      $what"
    passed=$((passed + 1))
  else
    echo "FAILED  $what"
    failed=$((failed + 1))
  fi
}

log=$(mktemp "${TMPDIR:-/tmp}/tevlcd-sudo-user.XXXXXX")
trap 'rm -f "$log"' EXIT
user=$(id -un)
work=$repo
if [ "$(id -u)" -eq 0 ]; then
  install_missing sudo-user sudo
  user=tevlcd-check
  marker="tevlcd's throwaway check user"
  drop_in=/etc/sudoers.d/$user
  if id "$user" >/dev/null 2>&1; then
    # One left by a run that was killed is taken back; anyone else's is not.
    if [ "$(getent passwd "$user" | cut -d: -f5)" != "$marker" ]; then
      echo "sudo-user: a user '$user' exists and is not this check's; remove it or rename it" >&2
      exit 1
    fi
    userdel --remove "$user" 2>/dev/null || true
  fi
  useradd --create-home --shell /bin/bash --comment "$marker" "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$drop_in"
  chmod 0440 "$drop_in"
  # shellcheck disable=SC2317  # run by the trap
  remove_user() {
    local pids
    pids=$(ps -u "$user" -o pid= || true)
    # shellcheck disable=SC2086  # one process id a word
    [ -z "$pids" ] || { kill -KILL $pids 2>/dev/null || true; sleep 1; }
    # What the user left in /tmp (a failed check above says what) goes too.
    find /tmp /var/tmp -mindepth 1 -maxdepth 1 -user "$user" -exec rm -rf {} + 2>/dev/null || true
    rm -f "$drop_in" "$log"
    userdel --remove "$user" 2>/dev/null || true
  }
  trap remove_user EXIT
  # The user's own clone, since this checkout may be where the user cannot
  # read it. Debian's kernel, unpacked by the real-stack phase, is lent to
  # it rather than downloaded again.
  work=$(getent passwd "$user" | cut -d: -f6)/tevlcd
  git clone -q "$repo" "$work"
  git -C "$work" checkout -q --detach "$(git rev-parse HEAD)"
  if [ -f build/linux-usb/guest/vmlinux ] && [ -f build/linux-usb/guest/kernel/.package ]; then
    mkdir -p "$work/build/linux-usb/guest"
    cp -a build/linux-usb/guest/vmlinux build/linux-usb/guest/kernel "$work/build/linux-usb/guest/"
  fi
  chown -R "$user:" "$work"
elif ! sudo -n true 2>/dev/null; then
  echo "skip    sudo asks $user for a password, which a run without a terminal cannot give:"
  echo "        run this as root or as a user with password-free sudo"
  echo "sudo-user: 0 passed, 0 failed"
  exit 0
fi

# COMMAND as the user in its checkout, in a login shell started without a
# terminal, as a CI job or a nohup run has it.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setsid -w runuser -l "$user" -c "cd '$work' && $1" </dev/null
  else
    setsid -w env -u DEBIAN_FRONTEND bash -c "cd '$work' && $1" </dev/null
  fi
}

# An install through apt_common.sh asks nothing: without the settings on
# sudo's command line, debconf finds no terminal for its dialog, says so and
# falls back to reading standard input.
# shellcheck disable=SC2317  # run through check
installed_and_asked_nothing() {
  as_user ". scripts/apt_common.sh && install_missing sudo-user $asking_package" >"$log" 2>&1 ||
    { cat "$log"; return 1; }
  [ -z "$(missing_packages "$asking_package")" ] || { cat "$log"; return 1; }
  if grep -E 'debconf: (unable to initialize frontend|falling back to frontend)' "$log"; then
    return 1
  fi
}
if [ -z "$(missing_packages "$asking_package")" ]; then
  echo "skip    $asking_package is installed here, so its install is not checked"
else
  check "as $user, with no terminal: sudo apt-get installs $asking_package and asks nothing" \
    installed_and_asked_nothing
  as_root_apt apt-get purge -y -q "$asking_package" >/dev/null
fi
# The packages of every list are there now: a second run installs nothing.
# shellcheck disable=SC2317  # run through check
setups="bash scripts/setup.sh"
[ "${1:-}" = linux ] || setups="$setups && bash scripts/windows/setup.sh"
installs_nothing() {
  as_user "$setups" >"$log" 2>&1 &&
    ! grep -E 'installing|newly installed' "$log" || { cat "$log"; return 1; }
}
check "as $user, with no terminal: the set-up run again installs nothing" installs_nothing

if [ "$(id -u)" -eq 0 ] && [ "${1:-}" != linux ]; then
  # shellcheck disable=SC2317  # run through check
  wine_usb() { as_user "JOBS=$jobs bash scripts/linux-usb/wine_ci.sh"; }
  check "as $user: the Windows DLLs on a real HID stack" wine_usb
  # shellcheck disable=SC2317  # run through check
  nothing_in_tmp() {
    local left
    left=$(find /tmp /var/tmp -mindepth 1 -maxdepth 1 -user "$user" 2>/dev/null)
    [ -z "$left" ] || { echo "left in /tmp: $left"; return 1; }
  }
  check "as $user: nothing left in /tmp" nothing_in_tmp
fi

echo "sudo-user: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
