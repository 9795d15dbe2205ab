#!/bin/bash
# Seeds for media_parser_fuzz: the files the reading-side tests wrote (camera raw, projection
# and spatial-audio metadata, alternate groups, tagged names), when a test build made them,
# else two small ffmpeg clips. Usage: seeds.sh CORPUS_DIR.
set -euo pipefail
corpus=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if compgen -G "$corpus/*" >/dev/null; then exit 0; fi
found=$(find "$root/build" -path '*media/tests/reading_fixtures/written' -type d 2>/dev/null | head -n1 || true)
if [[ -n "$found" ]]; then
  n=0
  while IFS= read -r f; do
    [[ $(stat -c %s "$f") -lt 100000 ]] && cp "$f" "$corpus/seed$((n++))"
  done < <(find "$found" -type f)
fi
if ! compgen -G "$corpus/*" >/dev/null; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=10 -f lavfi -i sine=r=48000 \
    -t 1 -c:v libx264 -g 5 -bf 2 -c:a aac "$corpus/seed_av.mp4"
fi
