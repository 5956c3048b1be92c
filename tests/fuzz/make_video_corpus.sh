#!/usr/bin/env bash
# Writes the video fuzzer's starting corpus into FOLDER: tiny clips made by
# ffmpeg from its test sources, one for each container and codec the tool is
# most often given, each prefixed with the three bytes that choose the
# fuzzer's panel and framing. Made when it is needed, never kept in the
# repository.
#
#   tests/fuzz/make_video_corpus.sh FOLDER
set -euo pipefail
out=${1:?usage: make_video_corpus.sh FOLDER}
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tevlcd-video-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

clip() {  # NAME FFMPEG-OUTPUT-OPTIONS...
  local name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 4 "$@" \
    "$scratch/$name"
  # 40 x 30, contained, unturned.
  { printf '\047\035\000'; cat "$scratch/$name"; } >"$out/$name"
}

clip h264.mp4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p
clip faststart.mp4 -c:v libx264 -preset ultrafast -movflags +faststart
clip h264.mkv -c:v libx264 -preset ultrafast -vf "setpts='if(lt(N,2),N*0.1,N*0.3)/TB'" -vsync vfr
clip vp8.webm -c:v libvpx -deadline realtime
clip vp9.webm -c:v libvpx-vp9 -deadline realtime -cpu-used 8
clip mjpeg.mov -c:v mjpeg
clip mpeg4.avi -c:v mpeg4
clip mpeg2.ts -c:v mpeg2video
clip clip.gif -c:v gif
clip clip.apng -c:v apng -f apng
clip ffv1.mkv -c:v ffv1
ffmpeg -nostdin -v error -y -i "$scratch/h264.mp4" -c copy -metadata:s:v:0 rotate=90 \
  "$scratch/turned.mp4"
{ printf '\047\035\001'; cat "$scratch/turned.mp4"; } >"$out/turned.mp4"
