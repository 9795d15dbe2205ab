#!/bin/bash
# Seeds for trellan_file_reader_fuzz: small MP4 files made by FFmpeg and by vek-mp4write.
# Usage: seeds.sh CORPUS_DIR. Uses the trellan test fixtures when a build made them, else
# makes a few files with ffmpeg directly.
set -euo pipefail
corpus=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if compgen -G "$corpus/*.mp4" >/dev/null; then exit 0; fi
found=$(find "$root/build" -path '*trellan/tests/fixtures' -type d 2>/dev/null | head -n1 || true)
if [[ -n "$found" ]]; then
  for f in "$found"/*.mp4; do
    # Keep seeds small so mutations reach the boxes rather than the sample bytes.
    [[ $(stat -c %s "$f") -lt 200000 ]] && cp "$f" "$corpus/"
  done
else
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=10 -t 1 -c:v libx264 \
    -g 5 -bf 2 "$corpus/seed_h264.mp4"
  ffmpeg -nostdin -v error -y -f lavfi -i sine=r=48000 -t 0.2 -c:a aac "$corpus/seed_aac.mp4"
fi
