#!/usr/bin/env bash
# The real-stack tests: the Linux library against a panel on a real kernel
# USB stack. Boots Debian's own kernel in QEMU (software emulation) with an
# initramfs in which dummy_hcd and a configfs gadget play the panel, runs the
# tests there and exits with their result.
#
#   scripts/linux-usb/ci.sh [BUILD_DIRECTORY]     (default build/linux-usb)
#
# Variables it reads, to run the tests hard on demand:
#   TEVLCD_REAL_STACK_RUNS=N      runs the tests N times in one boot (default 1)
#   TEVLCD_REAL_STACK_LOAD=1      runs them under CPU load: two busy loops in
#                                 the guest, and QEMU on one host CPU that a
#                                 busy loop shares with it
#   TEVLCD_REAL_STACK_FILTER=PAT  runs only the tests that match the GoogleTest
#                                 filter PAT (for example '*Unplug*:*Replug*';
#                                 '-*' runs none)
#   TEVLCD_REAL_STACK_BENCH=N     frames a run of the stream benchmark, which
#                                 boots once more after the tests (default 50;
#                                 0 runs none)
#   TEVLCD_REAL_STACK_BENCH_ROUNDS=N  its rounds, one run of each kind a round
#                                 (default 3)
#   TEVLCD_REAL_STACK_BENCH_CLOCK=icount|host  the guest's clock in that boot:
#                                 QEMU's count of instructions, one a
#                                 nanosecond (default: the same figures in
#                                 every run, whatever the host's load), or
#                                 the host's own time
# With more than one run it ends with each test's count of runs and failures.
#
# Installs what it needs with apt-get; every step is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/linux-usb}
work="$build/guest"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
. scripts/apt_common.sh

runs=${TEVLCD_REAL_STACK_RUNS:-1}
load=${TEVLCD_REAL_STACK_LOAD:-0}
filter=${TEVLCD_REAL_STACK_FILTER:-}
if ! [[ "$runs" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_RUNS must be a whole number from 1 to 9999, not '$runs'" >&2
  exit 2
fi
bench=${TEVLCD_REAL_STACK_BENCH:-50}
bench_rounds=${TEVLCD_REAL_STACK_BENCH_ROUNDS:-3}
if ! [[ "$bench" =~ ^[0-9]{1,5}$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_BENCH must be a whole number from 0 to 99999, not '$bench'" >&2
  exit 2
fi
if ! [[ "$bench_rounds" =~ ^[1-9][0-9]?$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_BENCH_ROUNDS must be a whole number from 1 to 99," \
    "not '$bench_rounds'" >&2
  exit 2
fi
bench_clock=${TEVLCD_REAL_STACK_BENCH_CLOCK:-icount}
if ! [[ "$bench_clock" =~ ^(icount|host)$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_BENCH_CLOCK must be icount or host, not '$bench_clock'" >&2
  exit 2
fi
if ! [[ "$load" =~ ^[01]$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_LOAD must be 0 or 1, not '$load'" >&2
  exit 2
fi
# The filter goes on the guest kernel's command line: one word.
if ! [[ "$filter" =~ ^[A-Za-z0-9_.*?:-]*$ ]]; then
  echo "linux-usb: TEVLCD_REAL_STACK_FILTER may hold letters, digits and _ . * ? : - only," \
    "not '$filter'" >&2
  exit 2
fi

bash scripts/setup.sh
install_missing linux-usb qemu-system-x86 busybox-static udev libusb-1.0-0-dev xz-utils
# The kernel is looked up in the package lists, so they must be there.
if ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  apt_update
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVLCD_WERROR=ON >/dev/null
timeout 1800 cmake --build "$build" -j "$jobs" --target tevlcd_linux panel_device real_stack_tests \
  bare_stream library_stream

timeout 900 bash scripts/linux-usb/fetch_kernel.sh "$work"
timeout 300 bash scripts/linux-usb/make_initramfs.sh "$build" "$work/kernel" "$work/initramfs.cpio.gz"

# Nested KVM cannot boot this kernel here, so the CPU is emulated; the
# uncompressed image boots through the PVH entry. The guest powers itself
# off; a panic ends QEMU too (-no-reboot with panic=-1). One run of every
# test takes well under a minute; the limit grows with the runs asked for,
# and twice that under load.
log="$work/guest.log"
status=0
limit=$((240 + runs * 120 * (load + 1)))
pin=()
if [ "$load" = 1 ]; then
  # The last CPU this script may run on: QEMU gets about half of it, and is
  # stopped and resumed at any point of the guest's work, as on a machine
  # whose every core is busy.
  cpus=$(taskset -pc $$ | sed 's/.*: //')
  cpu=${cpus##*[,-]}
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  busy=$!
  trap 'kill "$busy" 2>/dev/null || true' EXIT
  pin=(taskset -c "$cpu")
  echo "linux-usb: QEMU on CPU $cpu, beside a busy loop"
fi
# boot LIMIT_SECONDS LOG [QEMU OPTIONS...] -- KERNEL WORDS...
boot() {
  local seconds=$1 out=$2 options=()
  shift 2
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  timeout "$seconds" "${pin[@]}" qemu-system-x86_64 -accel tcg "${options[@]}" -cpu max -m 512 \
    -smp 1 -M pc -display none -monitor none -serial stdio -no-reboot \
    -kernel "$work/vmlinux" -initrd "$work/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 $*" </dev/null >"$out" 2>&1
}
boot "$limit" "$log" -- tevlcd.runs="$runs" tevlcd.load="$load" tevlcd.filter="$filter" \
  tevlcd.bench=0 || status=$?
cat "$log"
if [ $status -ne 0 ]; then
  echo "linux-usb: QEMU failed or timed out (status $status)" >&2
  exit 1
fi
if [ "$runs" -gt 1 ]; then
  # Each test's runs: GoogleTest writes one line as each run of it ends.
  echo "linux-usb: $runs runs in one boot$([ "$load" = 1 ] && echo ", under CPU load"):"
  sed -n 's/^\[ *\(OK\|FAILED\) *\] \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\) (.*/\2 \1/p' "$log" |
    awk '{ all[$1]++; if ($2 == "FAILED") failed[$1]++ }
      END { for (t in all) printf "  %s: %d runs, %d failed\n", t, all[t], failed[t] }' | sort
fi
result=$(sed -n 's/.*TEVLCD-REAL-STACK-RESULT \([0-9]*\).*/\1/p' "$log" | tail -n1)
if [ -z "$result" ]; then
  echo "linux-usb: the guest ended without a result" >&2
  exit 1
fi

# The stream benchmark (guest_bench.sh) in a boot of its own, the tests left
# out: a report, whatever its figures, which never changes the result. With
# the instruction count as its clock (sleep=off: an idle guest's clock jumps
# to its next timer), the guest's time is its own work and its timers', the
# same in every run; on the host's clock it follows the host's load.
if [ "$bench" -gt 0 ]; then
  bench_log="$work/bench.log"
  clock=()
  [ "$bench_clock" = icount ] && clock=(-icount shift=0,sleep=off)
  if boot $((240 + bench * bench_rounds / 5)) "$bench_log" "${clock[@]}" -- tevlcd.runs=1 \
    tevlcd.load="$load" tevlcd.filter=-\* tevlcd.bench="$bench" tevlcd.bench_rounds="$bench_rounds"; then
    grep -a 'guest: bench' "$bench_log" || true
    sed -n "s/.*TEVLCD-STREAM-BENCH \(.*\)/linux-usb: stream benchmark, frames a second on the \
$bench_clock clock (ratio: the library against bare, in %, median of the rounds): \1/p" "$bench_log"
  else
    echo "linux-usb: the benchmark's boot failed or timed out; its output is in $bench_log" >&2
  fi
fi
exit "$result"
