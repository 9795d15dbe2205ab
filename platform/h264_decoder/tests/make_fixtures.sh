#!/usr/bin/env bash
# Small H.264 clips and their ffmpeg NV12 frame sums for the decoder tests.
#   bframes.mp4  160x96, 12 frames, B-frames (presentation order differs from decoding order)
#   odd.mp4      200x100, 6 frames: height not a multiple of 16 (partial macroblocks)
#   pad864.mp4   864x480, 3 frames, no cropping in the stream: what a camera that states 854 x 480
#                for its track codes (the tests hand the decoder the container's size)
#   tenbit.mp4   64x32, 3 frames, High 10 profile with 10-bit samples
set -euo pipefail
out=$1
mkdir -p "$out"
make() {  # name size frames
    local f=$out/$1.mp4
    [[ -s $f && -s $out/$1.framecrc ]] && return
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=3:keyint=6 "$f"
    ffmpeg -nostdin -loglevel error -i "$f" -pix_fmt nv12 -f framecrc - > "$out/$1.framecrc"
}
make bframes 160x96 12
make odd 200x100 6
[[ -s $out/pad864.mp4 ]] || ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "color=gray:size=864x480:rate=30,drawbox=x=854:y=0:w=10:h=480:color=magenta:t=fill" \
    -frames:v 3 -c:v libx264 -pix_fmt yuv420p -preset veryfast -bf 0 "$out/pad864.mp4"
[[ -s $out/tenbit.mp4 ]] || ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" \
    -frames:v 3 -c:v libx264 -pix_fmt yuv420p10le -profile:v high10 -preset veryfast \
    "$out/tenbit.mp4"
