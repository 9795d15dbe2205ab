#!/bin/bash
# Seeds for h264_decoder_fuzz: a tiny clip's parameter sets as the configuration, then its NAL
# units as packets (start-code form), in the target's [u16 size][bytes]... layout.
set -euo pipefail
corpus=$1
[[ -s $corpus/seed_tiny ]] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=48x32:rate=25" -frames:v 6 \
    -c:v libx264 -preset veryfast -x264-params bframes=2:keyint=3 -f h264 "$tmp/clip.h264"
python3 - "$tmp/clip.h264" "$corpus/seed_tiny" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
nals = [n for n in (x.rstrip(b'\x00') for x in data.split(b'\x00\x00\x01')) if n]
config = b''.join(b'\x00\x00\x00\x01' + n for n in nals if n[0] & 0x1f in (7, 8))
out = struct.pack('>H', len(config)) + config
for n in nals:
    if n[0] & 0x1f in (7, 8):
        continue
    packet = b'\x00\x00\x00\x01' + n
    out += struct.pack('>H', len(packet)) + packet
open(sys.argv[2], 'wb').write(out)
PY
