#!/usr/bin/env bash
# The README's two commands on a fresh machine of this machine's release:
# bootstraps a scratch root with debootstrap from this machine's own package
# sources, adds git, ca-certificates and sudo and a user with password-free
# sudo, clones this checkout's HEAD into the user's home, and runs `./run demo`
# and then `./run test` there as that user, with no terminal. Prints
# `./run test`'s summary and, for each command, the packages it installed,
# its time and the disk it took. The root is removed at the end, whatever
# happens.
#
#   scripts/fresh_machine.sh        as root (`./run test fresh` runs it so)
#
# JOBS is passed on to both commands (`./run -j JOBS`). The commands'
# output, the scratch root's build/logs/ and the report go to build/fresh/.
# The root goes under TEVLCD_FRESH_ROOT (default /var/tmp): a whole run
# takes about 9 GB there.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
. scripts/apt_common.sh
export LC_ALL=C

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh_machine: run as root (or through ./run test fresh, which uses sudo)" >&2
  exit 2
fi
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
user=tester
home=/home/$user
out=$repo/build/fresh
started=$SECONDS

install_missing fresh debootstrap git
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)

# This machine's package entries of its release, one "URI SUITE COMPONENT..."
# a line, from one-line (.list) and deb822 (.sources) files.
release_entries() {
  {
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      awk '$1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/ && i < NF) i++; i++ }
        line = $i; for (j = i + 1; j <= NF && $j !~ /^#/; j++) line = line " " $j
        print line
      }'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (isdeb && enabled) for (u in uris) for (s in suites) print uris[u], suites[s], components
          isdeb = 0; enabled = 1; components = ""; delete uris; delete suites
        }
        BEGIN { enabled = 1 }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1 }
        /^URIs:/ { for (i = 2; i <= NF; i++) uris[i] = $i }
        /^Suites:/ { for (i = 2; i <= NF; i++) suites[i] = $i }
        /^Components:/ { components = $2; for (i = 3; i <= NF; i++) components = components " " $i }
        /^Enabled:[[:space:]]*no/ { enabled = 0 }
        END { flush() }' "$f"
    done
  } | awk -v c="$codename" '$2 == c || $2 == c "-updates" || $2 == c "-security"' | sort -u
}
mapfile -t entries < <(release_entries)
mirror=$(printf '%s\n' "${entries[@]}" | awk -v c="$codename" '$2 == c { print $1; exit }')
if [ -z "$mirror" ]; then
  echo "fresh_machine: no package entry of '$codename' in /etc/apt/sources.list*" >&2
  exit 1
fi

mkdir -p "$out"
rm -rf "${out:?}"/*
root=$(mktemp -d "${TEVLCD_FRESH_ROOT:-/var/tmp}/tevlcd-fresh.XXXXXX")
chmod 0755 "$root"  # it is the root folder of its users

# Everything started in the root is ended, everything mounted in it
# unmounted, then it is removed; a root that cannot be unmounted is left,
# and said so, rather than removed through a mount.
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local status=$? pid pids=() target
  trap - EXIT INT TERM
  # Run through sudo: what is kept goes back to the user who asked.
  if [ -n "${SUDO_UID:-}" ] && [ -n "${SUDO_GID:-}" ]; then
    chown "$SUDO_UID:$SUDO_GID" "$repo/build" || true
    chown -R "$SUDO_UID:$SUDO_GID" "$out" || true
  fi
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && pids+=("${pid#/proc/}")
  done
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 2
    kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  while read -r target; do
    umount "$target" || umount -l "$target" || true
  done < <(findmnt -rn -o TARGET | grep -F "$root/" | sort -r)
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh_machine: $root still has mounts; it is left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
# The installed packages, "name:arch version" a line.
package_list() {
  # shellcheck disable=SC2016  # dpkg-query's fields, not the shell's
  in_root dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
    awk '$1 ~ /^.i/ { print $2, $3 }' | sort
}
megabytes() { du -sxm "$@" 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# What the packages take: the root without the user's home and apt's
# downloaded archives.
system_megabytes() { echo $(($(megabytes "$root") - $(megabytes "$root/home" "$root/var/cache/apt/archives"))); }

echo "fresh: bootstrapping Debian $codename ($arch) from $mirror in $root"
step=$SECONDS
if ! timeout 1800 debootstrap --arch="$arch" "$codename" "$root" "$mirror" >"$out/debootstrap.log" 2>&1; then
  tail -n 20 "$out/debootstrap.log"
  exit 1
fi
printf 'deb %s\n' "${entries[@]}" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
base_packages=$(package_list | wc -l)
bootstrap_megabytes=$(system_megabytes)
bootstrap_seconds=$((SECONDS - step))

step=$SECONDS
package_list >"$out/packages-0"
if ! { in_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q git ca-certificates sudo; } \
  </dev/null >"$out/first-packages.log" 2>&1; then
  tail -n 20 "$out/first-packages.log"
  exit 1
fi
first_packages=$(($(package_list | wc -l) - base_packages))
in_root useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "fresh: the checkout has changes that are not committed; the run takes HEAD without them"
fi
head=$(git rev-parse HEAD)
git clone -q "$repo" "$root$home/tevlcd"
git -C "$root$home/tevlcd" checkout -q --detach "$head"
in_root chown -R "$user:$user" "$home/tevlcd"
setup_seconds=$((SECONDS - step))

# Runs one of the README's commands as the user, in a login shell with no
# terminal, and keeps what it cost: "LABEL STATUS SECONDS NEW UPGRADED
# SYSTEM_MB BUILD_MB" in $out/costs.
: >"$out/costs"
run_command() {  # LABEL LIMIT WORDS...
  local label=$1 limit=$2 status=0 before after new upgraded system_before
  shift 2
  package_list >"$out/packages-before-$label"
  system_before=$(system_megabytes)
  echo "fresh: ./run $* as $user (output in $out/$label.log)"
  before=$SECONDS
  setsid -w timeout "$limit" chroot "$root" runuser -l "$user" -c "cd tevlcd && ./run -j $jobs $*" \
    </dev/null >"$out/$label.log" 2>&1 || status=$?
  after=$SECONDS
  if [ "$status" -ne 0 ]; then
    echo "fresh: ./run $* ended with status $status; its last lines:"
    tail -n 30 "$out/$label.log"
  fi
  package_list >"$out/packages-after-$label"
  new=$(join -v 2 "$out/packages-before-$label" "$out/packages-after-$label" | wc -l)
  upgraded=$(join "$out/packages-before-$label" "$out/packages-after-$label" | awk '$2 != $3' | wc -l)
  echo "$label $status $((after - before)) $new $upgraded $(($(system_megabytes) - system_before))" \
    "$(megabytes "$root$home/tevlcd/build")" >>"$out/costs"
  return "$status"
}
demo_status=0 test_status=0
run_command demo 3600 demo || demo_status=$?
run_command test 9000 test || test_status=$?
[ -d "$root$home/tevlcd/build/logs" ] && cp -r "$root$home/tevlcd/build/logs" "$out/test-logs"
# Every phase cleans up after itself: the user leaves nothing in /tmp.
uid=$(in_root id -u "$user")
left=$(find "$root/tmp" "$root/var/tmp" -mindepth 1 -maxdepth 1 -uid "$uid" 2>/dev/null |
  sed "s|^$root||" | tr '\n' ' ')
# What each of the build's folders takes, largest first.
build_folders=$(cd "$root$home/tevlcd" 2>/dev/null && du -sm build/*/ 2>/dev/null | sort -rn |
  awk '{ printf "%s%s %d MB", (NR > 1 ? ", " : ""), $2, $1 }')

{
  echo "== fresh machine: Debian $codename ($arch), ./run -j $jobs, as a user with sudo, no terminal"
  printf '  %-34s %4d packages  %5ds  %6d MB\n' "debootstrap" "$base_packages" "$bootstrap_seconds" \
    "$bootstrap_megabytes"
  printf '  %-34s %4d more      %5ds\n' "git, ca-certificates, sudo, user" "$first_packages" "$setup_seconds"
  echo "  command        status  time     packages installed      system disk  build/"
  while read -r label status seconds new upgraded system build; do
    printf '  %-14s %-7s %4dm%02ds  %4d new, %3d upgraded  %+7d MB  %6d MB\n' "./run $label" \
      "$([ "$status" -eq 0 ] && echo ok || echo "exit $status")" $((seconds / 60)) $((seconds % 60)) \
      "$new" "$upgraded" "$system" "$build"
  done <"$out/costs"
  echo "  apt's downloaded archives: $(megabytes "$root/var/cache/apt/archives") MB; in all $(((SECONDS - started) / 60)) minutes"
  echo "  build/ at the end: ${build_folders:-nothing}"
  echo "  left in /tmp and /var/tmp by $user: ${left:-nothing}"
  echo "== ./run test's summary in the fresh root"
  sed -n '/^== summary$/,/^[0-9]* passed, [0-9]* failed$/p' "$out/test.log" | sed '1d'
} | tee "$out/report"
[ "$demo_status" -eq 0 ] && [ "$test_status" -eq 0 ] && [ -z "$left" ]
