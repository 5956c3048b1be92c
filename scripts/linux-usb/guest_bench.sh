#!/bin/busybox sh
# The stream benchmark of the test guest, run by its /init when the kernel's
# command line asks for it (scripts/linux-usb/ci.sh does, in a boot of its
# own after the tests):
#
#   guest_bench.sh FRAMES ROUNDS HIDRAW_NODE
#
# On the same kernel stack and the same emulated panel, in turns, ROUNDS
# times each: the library's stream (library_stream), a bare libusb program
# sending the same frames and the same 0x7F report after each (bare_stream
# --report), the bare program's frames alone, and its frames with two
# transfers under way at once (what the stack carries with no report and no
# wait between frames). The panel counts what it gets without keeping the
# frames' bytes; each run must reach it whole (FRAMES frames of the full
# length, and a 0x7F report for each where one is sent). It ends with one
# line for the host: the best run of each kind, and the median over the
# rounds of the library's rate as a share of the bare program's in the same
# round (on the host's clock the host's load drifts; a round's two runs are
# a second apart):
#
#   TEVLCD-STREAM-BENCH library FPS bare FPS ratio PERCENT frames-only FPS in-flight-2 FPS
#
# A figure is a report, never a failure: what goes wrong is printed and the
# line says "failed" instead.
frames=$1
rounds=$2
hidraw=$3
bytes=230400
records=/run/panel/records
report_7f=ec7f03008403

# The record file is there once the panel has received anything.
bulk_count() { cat "$records" 2>/dev/null | grep -c " bulk $bytes "; }
report_count() { cat "$records" 2>/dev/null | grep -c " hid $report_7f"; }

# One run: NAME, the count of 0x7F reports the panel must get, then the
# command. Prints its line and keeps its rate in best_NAME.
run() {
  name=$1
  reports=$2
  shift 2
  frames_before=$(bulk_count)
  reports_before=$(report_count)
  line=$("$@") || { echo "guest: bench: $name: failed"; failed=1; return; }
  # The last packets may still be on their way to the device side's record.
  waited=0
  until [ $(($(bulk_count) - frames_before)) -ge "$frames" ] || [ $waited -gt 20 ]; do
    waited=$((waited + 1))
    sleep 0.1
  done
  got_frames=$(($(bulk_count) - frames_before))
  got_reports=$(($(report_count) - reports_before))
  if [ "$got_frames" -ne "$frames" ] || [ "$got_reports" -ne "$reports" ]; then
    echo "guest: bench: $name: the panel got $got_frames frames and $got_reports 0x7F reports"
    failed=1
    return
  fi
  echo "guest: bench: $name: $line"
  fps=$(echo "$line" | awk '{ print $6 }')
  eval "last_$name=$fps"
  eval "best=\${best_$name:-0}"
  if awk "BEGIN { exit !($fps > $best) }"; then eval "best_$name=$fps"; fi
}

touch /run/panel/count-only
failed=0
ratios=
round=0
while [ $round -lt "$rounds" ]; do
  round=$((round + 1))
  # The library sends its start-up sequence, which ends with a 0x7F report,
  # when it opens the stream; the clock starts after it.
  run library $((frames + 1)) /opt/tevlcd/library_stream /opt/tevlcd/libtevlcd.so "$frames" $bytes
  run bare "$frames" /opt/tevlcd/bare_stream "$frames" $bytes --report "$hidraw"
  [ $failed -eq 0 ] && ratios="$ratios $(awk "BEGIN { print 100 * $last_library / $last_bare }")"
  run frames_only 0 /opt/tevlcd/bare_stream "$frames" $bytes
  run in_flight_2 0 /opt/tevlcd/bare_stream "$frames" $bytes --in-flight 2
done
rm -f /run/panel/count-only

if [ $failed -ne 0 ]; then
  echo "TEVLCD-STREAM-BENCH failed"
else
  ratio=$(for r in $ratios; do echo "$r"; done | sort -n |
    awk '{ r[NR] = $1 } END { printf "%.1f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
  echo "TEVLCD-STREAM-BENCH library $best_library bare $best_bare ratio $ratio" \
    "frames-only $best_frames_only in-flight-2 $best_in_flight_2"
fi
