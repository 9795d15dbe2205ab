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

# Files the viewer must refuse with a reason (kept small; remade only when missing):
#   refused/text.mp4        a text file under an MP4 name
#   refused/empty.mp4       no bytes at all
#   refused/nomoov.mp4      the gradient clip's boxes without its movie header
#   refused/fragmented.mp4  the gradient clip as movie fragments
#   refused/hevc.mp4        a clip whose only video is HEVC
#   refused/soundonly.mp4   a movie with a sound track and no video
#   cut.mp4                 the gradient clip with its movie header first, cut in the middle of
#                           its media data: the first frames play, the rest of the table points
#                           past the end
mkdir -p "$out/refused"
printf 'This is not a video.\n' > "$out/refused/text.mp4"
: > "$out/refused/empty.mp4"
if [ ! -s "$out/refused/nomoov.mp4" ]; then
  python3 - "$out/gradient.mp4" "$out/refused/nomoov.mp4" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
out, at = b"", 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind != b"moov":
        out += data[at:at + size]
    at += size
open(sys.argv[2], "wb").write(out)
PY
fi
if [ ! -s "$out/refused/fragmented.mp4" ]; then
  ffmpeg -v error -y -i "$out/gradient.mp4" -c copy \
    -movflags frag_keyframe+empty_moov "$out/refused/fragmented.tmp.mp4"
  mv "$out/refused/fragmented.tmp.mp4" "$out/refused/fragmented.mp4"
fi
if [ ! -s "$out/refused/hevc.mp4" ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc=s=256x128:r=30:d=1" -c:v libx265 -preset ultrafast \
    -x265-params log-level=error -pix_fmt yuv420p "$out/refused/hevc.tmp.mp4"
  mv "$out/refused/hevc.tmp.mp4" "$out/refused/hevc.mp4"
fi
if [ ! -s "$out/refused/soundonly.mp4" ]; then
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" -c:a aac \
    "$out/refused/soundonly.tmp.mp4"
  mv "$out/refused/soundonly.tmp.mp4" "$out/refused/soundonly.mp4"
fi
if [ ! -s "$out/cut.mp4" ]; then
  ffmpeg -v error -y -i "$out/gradient.mp4" -c copy -movflags +faststart "$out/cut.tmp.mp4"
  python3 "$(dirname "${BASH_SOURCE[0]}")/../../tools/tests/mp4_cut_media.py" "$out/cut.tmp.mp4" \
    "$out/cut.mp4"
  rm -f "$out/cut.tmp.mp4"
fi
