#!/usr/bin/env bash
# vek-spacdec on a stream analysed from a simulated array with a source at +70 degrees (left):
# parse prints what the reader reads (checked against an independent reading of the bytes),
# raw and file render the source on the left and centre it when the head turns towards it, and
# refusals print the decoder's result codes.
#   vek_spacdec_test.sh VEK_SPACDEC FIXTURE_DIR
set -uo pipefail
spacdec=$1 dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for f in transport.wav meta.config.bin meta.blocks.bin clip.mp4; do
  [[ -s $dir/$f ]] || { echo "FAIL: fixture $dir/$f missing"; exit 1; }
done
cfg=$dir/meta.config.bin blocks=$dir/meta.blocks.bin

# Broadband level of left over right, dB, after the first 0.25 s; frame count.
ild() {
  python3 - "$1" <<'PY'
import math, struct, sys, wave
with open(sys.argv[1], "rb") as f:
    data = f.read()
fmt = struct.unpack("<H", data[20:22])[0]
channels = struct.unpack("<H", data[22:24])[0]
at = data.find(b"data") + 8
body = data[at:]
if fmt == 3:
    samples = struct.unpack("<%df" % (len(body) // 4), body)
else:
    samples = [s / 32768 for s in struct.unpack("<%dh" % (len(body) // 2), body)]
left, right = samples[0::channels], samples[1::channels]
skip = 12000
e = lambda x: sum(v * v for v in x[skip:]) + 1e-30
print("%.2f %d %d" % (10 * math.log10(e(left) / e(right)), len(left), channels))
PY
}
at_least() { python3 -c "import sys; sys.exit(0 if float('$1') >= float('$2') else 1)"; }
below_abs() { python3 -c "import sys; sys.exit(0 if abs(float('$1')) < float('$2') else 1)"; }

# parse: the counts, and band 0, channel 7 and the last block's band 31 read independently.
"$spacdec" parse "$cfg" "$blocks" > "$work/parse.txt" || fail "parse exit $?"
python3 - "$cfg" "$blocks" "$work/parse.txt" <<'PY' || fail "parse output"
import struct, sys
cfg = open(sys.argv[1], "rb").read()
blocks = open(sys.argv[2], "rb").read()
lines = open(sys.argv[3]).read().splitlines()
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
bl, _, ts, bands = struct.unpack(">HBHH", cfg[:7])
channels = cfg[8 + 12 * bands]
assert lines[0] == "config %d %d %d 1 %d" % (bl, ts, bands, channels), lines[0]
kinds = [l.split()[0] for l in lines]
count = len(blocks) // (3 * ts * bands)
assert kinds.count("band") == bands and kinds.count("channel") == channels, "counts"
assert kinds.count("meta") == count * ts * bands, "meta count"
freq, diffuse, direct = struct.unpack(">fff", cfg[7:19])
assert lines[1] == "band 0 %.9g %.9g %.9g" % (freq, diffuse, direct), lines[1]
at = 9 + 12 * bands + 12 * 7
assert lines[1 + bands + 7] == "channel 7 %.9g %.9g %.9g" % struct.unpack(">fff", cfg[at:at + 12])
entry = blocks[-3:]
bits = int.from_bytes(entry, "big")
az, el, ratio = bits >> 15, (bits >> 8) & 0x7F, bits & 0xFF
az -= 512 if az >= 256 else 0
el -= 128 if el >= 64 else 0
expect = "meta %d %d %d %.9g %.9g %.9g" % (count - 1, ts - 1, bands - 1,
    f32(f32(az * f32(3.1415927)) * 0.00390625), f32(f32(el / 63.0) * f32(1.5707964)), f32(ratio / 255.0))
assert lines[-1] == expect, (lines[-1], expect)
PY

# raw: the source on the left; facing it centres it; float in and out agree with int16.
"$spacdec" raw "$cfg" "$blocks" "$dir/transport.wav" "$work/raw.wav" || fail "raw exit $?"
read -r level frames channels < <(ild "$work/raw.wav")
at_least "$level" 6 || fail "raw: left only $level dB louder"
blockCount=$(( $(stat -c %s "$blocks") / 96 ))
[[ $frames -eq $((blockCount * 512)) && $channels -eq 2 ]] || fail "raw: $frames frames, $channels channels"
"$spacdec" raw "$cfg" "$blocks" "$dir/transport.wav" "$work/yaw.wav" --yaw 70 --pitch 0 --roll 0 ||
  fail "raw --yaw exit $?"
read -r level _ _ < <(ild "$work/yaw.wav")
below_abs "$level" 2 || fail "raw --yaw 70: $level dB"
"$spacdec" raw "$cfg" "$blocks" "$dir/transport.wav" "$work/float.wav" --in-format 3 --out-format 2 ||
  fail "raw float exit $?"
read -r level2 _ _ < <(ild "$work/float.wav")
python3 -c "import sys; sys.exit(0 if abs($level2 - $(ild "$work/raw.wav" | cut -d' ' -f1)) < 0.1 else 1)" ||
  fail "raw int24 output differs: $level2"

# A short last metadata piece is rendered with the previous directions: still success.
head -c $(( $(stat -c %s "$blocks") - 1 )) "$blocks" > "$work/short.bin"
"$spacdec" raw "$cfg" "$work/short.bin" "$dir/transport.wav" "$work/short.wav" || fail "short block exit $?"

# Refusals print the decoder's code.
check_refusal() {  # expected-line expected-status args...
  local expected=$1 status=$2; shift 2
  local got
  got=$("$spacdec" "$@" 2>/dev/null)
  local rc=$?
  [[ $got == "$expected" && $rc -eq $status ]] || fail "$*: '$got' status $rc, want '$expected' $status"
}
check_refusal "init -4" 1 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" --header 0000BB800002
check_refusal "init -9" 1 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" --header 0000BB80
check_refusal "orientation -5" 1 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" \
  --mode loudspeakers --layout 5.0 --outputs 5 --yaw 10
check_refusal "init -4" 1 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" \
  --mode loudspeakers --layout 5.0 --outputs 7
check_refusal "" 2 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" --mode Binaural
head -c 440 "$cfg" > "$work/cut.bin"
check_refusal "init -2" 1 parse "$work/cut.bin"
check_refusal "init -4" 1 raw "$work/cut.bin" "$blocks" "$dir/transport.wav" "$work/x.wav"

# file: the AAC clip decodes to the same picture; the head turns with --yaw.
"$spacdec" file "$dir/clip.mp4" "$work/file.wav" || fail "file exit $?"
read -r level frames _ < <(ild "$work/file.wav")
at_least "$level" 6 || fail "file: left only $level dB louder"
"$spacdec" file "$dir/clip.mp4" "$work/file-yaw.wav" --yaw 70 || fail "file --yaw exit $?"
read -r level _ _ < <(ild "$work/file-yaw.wav")
below_abs "$level" 2 || fail "file --yaw 70: $level dB"
check_refusal "" 1 file "$dir/transport.wav" "$work/x.wav"

if ((failures > 0)); then exit 1; fi
echo "ok"
