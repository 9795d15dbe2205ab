#!/usr/bin/env bash
# A clip with spatial audio for the viewer's tests, written into the folder given as $1 with the
# tools of the build folder $2 (tools/spatial):
#   spatial_left.mp4  4 s of pink noise from a simulated eight-microphone array, the source at
#                     70 degrees to the left, made by make-spac-clip (8 transport channels) over
#                     a small test picture.
set -euo pipefail
out=$1
tools=$2
mkdir -p "$out"
[ -s "$out/spatial_left.mp4" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=4:seed=3" \
  -c:a pcm_s16le "$work/source.wav"
"$tools/vek-spatial" simulate-array --device tz1 --source 70,0 "$work/source.wav" "$work/array.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=256x128:rate=25" -t 4 -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p "$work/picture.mp4"
"$tools/make-spac-clip" "$work/array.wav" "$work/clip.mp4" --video "$work/picture.mp4"
mv "$work/clip.mp4" "$out/spatial_left.mp4"
