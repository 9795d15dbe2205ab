#!/usr/bin/env bash
# Small H.264 clips and their ffmpeg NV12 frame sums for the decoder tests.
#   bframes.mp4  160x96, 12 frames, B-frames (presentation order differs from decoding order)
#   odd.mp4      200x100, 6 frames: height not a multiple of 16 (partial macroblocks)
#   pad864.mp4   864x480, 3 frames, no cropping in the stream: what a camera that states 854 x 480
#                for its track codes (the tests hand the decoder the container's size)
#   tenbit.mp4   64x32, 3 frames, High 10 profile with 10-bit samples
#   yuv444.mp4, yuv422.mp4  64x32, 3 frames, 8-bit with 4:4:4 and 4:2:2 chroma
#   spare14.mp4  bframes.mp4 with an unused 14-bit sequence parameter set listed first
#   yuv444ids.mp4 yuv444.mp4 whose sequence parameter set has id 3, named by picture parameter
#                set 0 (ffmpeg decodes it to the same pictures)
#   padsets.mp4  bframes.mp4 whose avcC pads its sequence parameter set with zero bytes to 8,193
#                bytes and its picture parameter set to 2,049, one past the longest syntax of each
#                (and its ffmpeg frame sums)
#   gray8k.mp4   7680x4320, one picture of flat gray (little to decode beside its size), and its
#                ffmpeg frame sum
#   joined.mp4   64x32, 5 frames of 8-bit then 5 of 10-bit, whose parameter sets come in band
#   noreorder.mp4 320x160, 31 frames with a B-pyramid, whose parameter set states no reorder
#                depth (no VUI), and its ffmpeg frame sums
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
for chroma in 444 422; do
    [[ -s $out/yuv$chroma.mp4 ]] || ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "testsrc2=size=64x32:rate=25" -frames:v 3 -c:v libx264 -pix_fmt yuv${chroma}p \
        -preset veryfast "$out/yuv$chroma.mp4"
done
edit=$(dirname "${BASH_SOURCE[0]}")/h264_clip_edit.py
[[ -s $out/spare14.mp4 ]] || python3 "$edit" "$out/bframes.mp4" "$out/spare14.mp4" spare_sps14
[[ -s $out/yuv444ids.mp4 ]] || python3 "$edit" "$out/yuv444.mp4" "$out/yuv444ids.mp4" sps_id=3
if [[ ! -s $out/padsets.framecrc ]]; then
    python3 "$edit" "$out/bframes.mp4" "$out/padsets.mp4" pad_sets=8193:2049
    ffmpeg -nostdin -loglevel error -i "$out/padsets.mp4" -pix_fmt nv12 -f framecrc - \
        > "$out/padsets.framecrc"
fi
if [[ ! -s $out/gray8k.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=gray:size=7680x4320:rate=25" \
        -frames:v 1 -c:v libx264 -pix_fmt yuv420p -preset ultrafast "$out/gray8k.mp4"
    ffmpeg -nostdin -loglevel error -i "$out/gray8k.mp4" -pix_fmt nv12 -f framecrc - \
        > "$out/gray8k.framecrc"
fi
if [[ ! -s $out/joined.mp4 ]]; then
    for bits in 8 10; do
        fmt=yuv420p; [[ $bits == 10 ]] && fmt=yuv420p10le
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 5 \
            -c:v libx264 -pix_fmt $fmt -preset veryfast -bf 0 -f h264 "$out/joined$bits.h264"
    done
    cat "$out/joined8.h264" "$out/joined10.h264" > "$out/joined.h264"
    ffmpeg -nostdin -loglevel error -y -r 25 -i "$out/joined.h264" -c copy "$out/joined.tmp.mp4"
    mv "$out/joined.tmp.mp4" "$out/joined.mp4"
fi
if [[ ! -s $out/noreorder.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=320x160:rate=30" -frames:v 31 \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast \
        -x264-params bframes=3:b-pyramid=normal:keyint=60 "$out/noreorder.src.mp4"
    python3 "$edit" "$out/noreorder.src.mp4" "$out/noreorder.mp4" no_reorder
    ffmpeg -nostdin -loglevel error -i "$out/noreorder.mp4" -pix_fmt nv12 -f framecrc - \
        > "$out/noreorder.framecrc"
fi
