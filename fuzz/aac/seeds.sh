#!/usr/bin/env bash
# Seeds for aac_decoder_fuzz: short FFmpeg-encoded clips as ADTS (path byte 1), as raw units
# behind their AudioSpecificConfig (path byte 0) and for the re-packager (path byte 2).
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
for clip in "mono:22050:32k:-aac_pns 0" "stereo:44100:96k:-aac_pns 1" "stereo:32000:64k:-aac_is 1 -aac_ms 1" "5.1:48000:192k:-aac_pns 0"; do
  IFS=: read -r layout rate br opts <<< "$clip"
  ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)+0.2*(random(0)-0.5)+0.5*lt(mod(t\,0.05)\,0.001):s=$rate:d=0.1:c=$layout" \
    -c:a aac -b:a "$br" $opts "$tmp/s.aac"
  { printf '\x01'; cat "$tmp/s.aac"; } > "$out/adts_$i"
  { printf '\x02'; cat "$tmp/s.aac"; } > "$out/repack_$i"
  # Raw units: strip 7-byte headers, prefix each with its length, and the ASC in front.
  python3 - "$tmp/s.aac" "$out/raw_$i" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
rates = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000]
pos, units = 0, []
while pos + 7 <= len(d):
    n = ((d[pos + 3] & 3) << 11) | (d[pos + 4] << 3) | (d[pos + 5] >> 5)
    if n < 7: break
    units.append(d[pos + 7:pos + n]); sfi = (d[pos + 2] >> 2) & 15
    cfg = ((d[pos + 2] & 1) << 2) | (d[pos + 3] >> 6); pos += n
asc = bytes([(2 << 3) | (sfi >> 1), ((sfi & 1) << 7) | (cfg << 3)])
out = bytes([0, 0]) + asc + b''.join(len(u).to_bytes(2, 'big') + u for u in units[:8])
open(sys.argv[2], 'wb').write(out)
PY
  i=$((i + 1))
done
