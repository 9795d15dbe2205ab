#!/usr/bin/env bash
# vek-aacdec against FFmpeg on a short clip, as ADTS and as M4A; prints the summary line and
# fails when a sample differs by more than 2 LSB (FFmpeg's conformance criterion). The
# --fixed-kernels decoding must stay within 1 LSB of the default one.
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
echo ok
