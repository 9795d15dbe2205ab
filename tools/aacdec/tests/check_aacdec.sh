#!/usr/bin/env bash
# vek-aacdec against FFmpeg on a short clip, as ADTS and as M4A; prints the summary line and
# fails when a sample differs by more than 2 LSB (FFmpeg's conformance criterion). The
# --fixed-kernels decoding must stay within 1 LSB of the default one. Then hostile input: the
# zero device, a file of zeros, and an M4A whose every sample claims the same 600 KB.
#   check_aacdec.sh VEK_AACDEC WORKDIR
set -euo pipefail
tool=$1
work=$2
mkdir -p "$work"
cd "$work"
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t)+0.05*(random(0)-0.5):s=44100:d=0.5:c=stereo" \
  -c:a aac -b:a 128k -aac_pns 0 clip.aac
ffmpeg -nostdin -v error -y -i clip.aac -c copy clip.m4a
ffmpeg -nostdin -v error -y -i clip.aac -f s16le -c:a pcm_s16le ref.raw
compare() {  # OUT [REF [LSB]]
  python3 - "$1" "${2:-ref.raw}" "${3:-2}" <<'PY'
import array, sys
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read())
b = array.array('h'); b.frombytes(open(sys.argv[2], 'rb').read())
if len(a) != len(b) or not a:
    sys.exit(f"{len(a)} samples, reference {len(b)}")
worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
if worst > int(sys.argv[3]):
    sys.exit(f"largest difference {worst} LSB")
PY
}
"$tool" clip.aac out_adts.raw 2> adts.txt
grep -q "channels=2 sample_rate=44100 frames=" adts.txt
compare out_adts.raw
# The fixed-size kernels give the general transform's output within one step of rounding.
"$tool" --fixed-kernels clip.aac out_fixed.raw 2> fixed.txt
grep -q "channels=2 sample_rate=44100 frames=" fixed.txt
compare out_fixed.raw out_adts.raw 1
"$tool" --fixed-kernels clip.aac 2> fixed_usage.txt && exit 1
grep -q "usage: vek-aacdec \[--fixed-kernels\] IN OUT.raw" fixed_usage.txt
if "$tool" clip.m4a out_mp4.raw 2> mp4.txt; then
  # The MP4 path decodes every stored unit, priming included, as FFmpeg's ADTS path does.
  compare out_mp4.raw
else
  grep -q "MP4 input is not available" mp4.txt
fi
"$tool" /nonexistent.aac out.raw 2> missing.txt && exit 1
grep -q "cannot read" missing.txt
head -c 100 /dev/urandom > junk.aac
! "$tool" junk.aac out.raw 2>/dev/null
# A fragmented M4A is refused with the reason, not as a file without AAC.
ffmpeg -nostdin -v error -y -i clip.m4a -c copy -movflags +frag_keyframe+empty_moov clip_frag.m4a
"$tool" clip_frag.m4a out.raw 2> frag.txt && exit 1
grep -q -e "movie fragments are not supported" -e "MP4 input is not available" frag.txt

# The zero device is no file: it is refused at once, as the player refuses it. Sixteen
# megabytes of zeros in a file hold no frame either: the search gives up after one, with a
# reason, instead of reading them all.
if timeout -s KILL 30 "$tool" /dev/zero out.raw 2> zero.txt; then exit 1; fi
grep -q "not a regular file" zero.txt
truncate -s 16M zeros.aac
if timeout -s KILL 30 "$tool" zeros.aac out.raw 2> zero.txt; then exit 1; fi
grep -q "no ADTS frame" zero.txt

# Every sample of the clip's track made 600 KB long, all at one offset of a 1 MB file. Read
# whole, each would be copied in full (past 3 GB in all); the first one is refused.
python3 - clip.m4a hostile.m4a <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
SIZE = 600000

def boxes(b):
    pos = 0
    while pos + 8 <= len(b):
        size, kind = struct.unpack('>I4s', b[pos:pos + 8])
        yield kind, b[pos + 8:pos + size]
        pos += size

def rewrite(b, offset, state):
    out = b''
    for kind, body in boxes(b):
        if kind in (b'moov', b'trak', b'mdia', b'minf', b'stbl'):
            body = rewrite(body, offset, state)
        elif kind == b'stsz':
            state['count'] = struct.unpack('>I', body[8:12])[0]
            body = body[:4] + struct.pack('>II', SIZE, state['count'])
        elif kind == b'stsc':
            body = body[:4] + struct.pack('>IIII', 1, 1, 1, 1)
        elif kind == b'stco':
            count = state['count']
            body = body[:4] + struct.pack('>I', count) + struct.pack('>I', offset) * count
        out += struct.pack('>I4s', 8 + len(body), kind) + body
    return out

top = dict(boxes(data))
head = struct.pack('>I4s', 8 + len(top[b'ftyp']), b'ftyp') + top[b'ftyp']
moov = struct.pack('>I4s', 8 + len(top[b'moov']), b'moov') + top[b'moov']
mdat = struct.pack('>I4s', 8 + (1 << 20), b'mdat') + bytes(1 << 20)
open(sys.argv[2], 'wb').write(head + mdat + rewrite(moov, len(head) + 8, {}))
PY
if "$tool" hostile.m4a out.raw 2> hostile.txt; then exit 1; fi
if grep -q "MP4 input is not available" hostile.txt; then echo ok; exit 0; fi
grep -q "more than an AAC frame" hostile.txt
echo ok
