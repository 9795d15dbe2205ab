#!/usr/bin/env bash
# A clip with spatial audio for the audio pipeline's tests that play it through the file
# provider, written into the folder given as $1 with the tools of the build folder $2
# (tools/spatial):
#   spatial.mp4  4 s: pink noise heard by a simulated eight-microphone array from 70 degrees to
#                the left, made by make-spac-clip with 2 transport channels (small to decode)
#                over a 160x96 test picture at 25 fps with a key frame every second.
# Skips the work when the clip exists.
set -euo pipefail
out=$1
tools=$2
mkdir -p "$out"
[ -s "$out/spatial.mp4" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=4:seed=5" \
  -c:a pcm_s16le "$work/source.wav"
"$tools/vek-spatial" simulate-array --device tz1 --source 70,0 "$work/source.wav" "$work/array.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x96:rate=25" -t 4 -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p -x264-params bframes=0:keyint=25 "$work/picture.mp4"
"$tools/make-spac-clip" "$work/array.wav" "$work/clip.mp4" --transport 2 --video "$work/picture.mp4"
mv "$work/clip.mp4" "$out/spatial.mp4"
