#!/usr/bin/env bash
# Writes the demo clip: 20 s of a 2:1 equirectangular test picture (a latitude/longitude grid
# over a moving test pattern) at 30 fps with a 440 Hz tone, H.264 + AAC at 48000 Hz.
set -euo pipefail
out=$1
mkdir -p "$(dirname "$out")"
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=size=2048x1024:rate=30:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -vf "drawgrid=w=iw/24:h=ih/12:t=2:c=white@0.6" \
  -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p \
  -c:a aac -b:a 128k -ac 2 -shortest "$out.tmp.mp4"
mv "$out.tmp.mp4" "$out"
