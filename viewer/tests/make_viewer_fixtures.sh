#!/usr/bin/env bash
# Clips for the viewer's tests, written into the folder given as $1.
#   gradient.mp4  2 s, 256 x 128 equirectangular picture whose red rises and green falls from
#                 left to right (blue 128): every degree of yaw shifts the colour at the centre,
#                 so a turn of the view shows as a measurable colour change. No sound.
#   GRADIENT.MP4  the same clip under an upper-case name.
set -euo pipefail
out=$1
mkdir -p "$out"
if [ ! -s "$out/gradient.mp4" ]; then
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=256x128:r=30:d=2,format=yuv444p" \
    -vf "geq=r='X':g='255-X':b=128,format=yuv420p" \
    -c:v libx264 -preset veryfast -g 15 -pix_fmt yuv420p "$out/gradient.tmp.mp4"
  mv "$out/gradient.tmp.mp4" "$out/gradient.mp4"
fi
cp -f "$out/gradient.mp4" "$out/GRADIENT.MP4"
