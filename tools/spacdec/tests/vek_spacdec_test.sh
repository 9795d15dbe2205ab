#!/usr/bin/env bash
# vek-spacdec on a stream analysed from a simulated array with a source at +70 degrees (left):
# parse prints what the reader reads (checked against an independent reading of the bytes),
# raw and file render the source on the left and centre it when the head turns towards it,
# refusals print the decoder's result codes with their causes, and raw streams long inputs.
#   vek_spacdec_test.sh VEK_SPACDEC FIXTURE_DIR VEK_MP4WRITE
set -uo pipefail
spacdec=$1 dir=$2 mp4write=$3
# Without links in its path: /proc names the files a run has open by their real paths.
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
# A sanitizer build keeps shadow memory and freed blocks beside the tool's own: its peak sizes
# are held to a multiple of the plain build's.
peak_factor=${VEK_PEAK_FACTOR:-1}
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
# Comparisons in awk: on a loaded machine each Python start costs seconds, and the test's many
# small steps must fit its time-out.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }
below_abs() { awk -v a="$1" -v b="$2" 'BEGIN { exit !((a < 0 ? -a : a) < b + 0) }'; }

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
rawLevel=$level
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
below_abs "$(awk -v a="$level2" -v b="$rawLevel" 'BEGIN { print a - b }')" 0.1 ||
  fail "raw int24 output differs: $level2"

# A short last metadata piece is rendered with the previous directions: still success.
head -c $(( $(stat -c %s "$blocks") - 1 )) "$blocks" > "$work/short.bin"
"$spacdec" raw "$cfg" "$work/short.bin" "$dir/transport.wav" "$work/short.wav" || fail "short block exit $?"

# Refusals print the decoder's code and, beside it, the cause.
# A refusal leaves no OUT behind (x.wav is every refusal's OUT).
check_refusal() {  # expected-line expected-status args...
  local expected=$1 status=$2; shift 2
  local got
  rm -f "$work/x.wav"
  got=$("$spacdec" "$@" 2>/dev/null)
  local rc=$?
  [[ $got == "$expected" && $rc -eq $status ]] || fail "$*: '$got' status $rc, want '$expected' $status"
  [[ ! -e $work/x.wav ]] || fail "$*: OUT left behind ($(stat -c %s "$work/x.wav") bytes)"
}
raw_refusal() {  # expected-line CONFIG args...
  local expected=$1 config=$2; shift 2
  check_refusal "$expected" 1 raw "$config" "$blocks" "$dir/transport.wav" "$work/x.wav" "$@"
}
# Configurations that differ from the fixture's in one field each: the block length, and the
# band count with the bands' records to match.
python3 - "$cfg" "$work" <<'PY'
import sys
cfg = open(sys.argv[1], "rb").read()
open(sys.argv[2] + "/block256.bin", "wb").write(b"\x01\x00" + cfg[2:])
bands = (cfg[5] << 8) | cfg[6]
open(sys.argv[2] + "/bands16.bin", "wb").write(cfg[:5] + b"\x00\x10" + cfg[7:7 + 12 * 16] +
                                                  cfg[7 + 12 * bands:])
zero = bytearray(cfg)
for b in range(bands):
    zero[7 + 12 * b + 4:7 + 12 * b + 12] = bytes(8)  # diffuse and direct gain
open(sys.argv[2] + "/zero-gains.bin", "wb").write(zero)
zero[7 + 12 * 16 + 4:7 + 12 * 16 + 12] = bytes.fromhex("3a83126f" * 2)  # band 16 at 0.001
open(sys.argv[2] + "/lone-gains.bin", "wb").write(zero)
slots = bytearray(cfg)
slots[3:5] = (32639).to_bytes(2, "big")  # the same length: time slots size only the blocks
open(sys.argv[2] + "/slots32639.bin", "wb").write(slots)
PY
raw_refusal "init -4: the metadata configuration describes 8 transport channels; the audio carries 2" \
  "$cfg" --header 0000BB800002
raw_refusal "init -4: the renderer refuses a rate of 44100 Hz; kind 9 takes 48000 Hz only" \
  "$cfg" --header 0000AC440008
raw_refusal "init -4: the renderer refuses blocks of 256 frames; kind 9 takes 512" "$work/block256.bin"
raw_refusal "init -4: the metadata configuration has 16 bands; the decoder renders 32" \
  "$work/bands16.bin"
raw_refusal "init -4: the metadata configuration cannot be played: every direct and every diffuse gain is 0 or under 0.001, so it renders silence" \
  "$work/zero-gains.bin"
raw_refusal "init -4: the metadata configuration cannot be played: every direct and every diffuse gain is 0 or under 0.001, so it renders silence" \
  "$work/zero-gains.bin" --mode loudspeakers --layout 5.0 --outputs 5
raw_refusal "init -4: the metadata configuration cannot be played: its gains together are under 0.001 (the RMS over the bands of each band's larger gain), so it renders a transport at an ordinary level under one step of 16-bit output: silence" \
  "$work/lone-gains.bin"
raw_refusal "init -4: no loudspeaker layout '5.0' with 7 loudspeakers (--layout and --outputs must agree)" \
  "$cfg" --mode loudspeakers --layout 5.0 --outputs 7
raw_refusal "init -9: the decoder header is 4 bytes; it takes 6 (rate u32, channels i16, big-endian)" \
  "$cfg" --header 0000BB80
raw_refusal "orientation -5: loudspeaker output has no listener to turn (--yaw, --pitch, --roll are for binaural output)" \
  "$cfg" --mode loudspeakers --layout 5.0 --outputs 5 --yaw 10
check_refusal "" 2 raw "$cfg" "$blocks" "$dir/transport.wav" "$work/x.wav" --mode Binaural
head -c 440 "$cfg" > "$work/cut.bin"
check_refusal "init -2: the metadata configuration is 440 bytes; its counts call for 489" 1 parse "$work/cut.bin"
raw_refusal "init -4: the metadata configuration is 440 bytes; its counts call for 489" "$work/cut.bin"
head -c 95 "$blocks" > "$work/block95.bin"
got=$("$spacdec" parse "$cfg" "$work/block95.bin" | tail -n 1)
[[ $got == "decode -3: block 0 is 95 bytes; a block of 1 time slot and 32 bands is 96 bytes" ]] ||
  fail "parse of a short block: '$got'"

# sparse_wav PATH FRAMES: an eight-channel 48 kHz WAV of FRAMES of silence that takes no room on
# disk (a sparse file).
sparse_wav() {
    python3 - "$1" "$2" <<'PY'
import os, struct, sys
frames, channels = int(sys.argv[2]), 8
data = frames * channels * 2
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, 48000, 48000 * channels * 2, channels * 2, 16) +
            b"data" + struct.pack("<I", data))
os.truncate(sys.argv[1], 44 + data)
PY
}

# sparse_transport PREFIX SECONDS: PREFIX.wav, a sparse_wav of SECONDS, and PREFIX.bin, the
# metadata blocks of $blocks repeated to cover it (96 bytes a 512-frame block).
sparse_transport() {
    sparse_wav "$1.wav" $(($2 * 48000))
    python3 - "$blocks" "$1.bin" "$2" <<'PY'
import sys
blocks = open(sys.argv[1], "rb").read()
need = int(sys.argv[3]) * 48000 // 512 * 96
open(sys.argv[2], "wb").write((blocks * (need // len(blocks) + 1))[:need])
PY
}

# BLOCKS must cover IN: a render that would stop where the metadata ends is refused before it
# starts, saying why, and leaves no OUT. 32639 time slots make one block larger than BLOCKS.
short_render() {  # CONFIG BLOCKS expected-stderr-part
  local err rc
  rm -f "$work/x.wav"
  err=$("$spacdec" raw "$1" "$2" "$dir/transport.wav" "$work/x.wav" 2>&1 >/dev/null)
  rc=$?
  [[ $rc -eq 1 && $err == *"$3"* ]] || fail "raw with $(basename "$1") $(basename "$2"): status $rc, '$err'"
  [[ ! -e $work/x.wav ]] || fail "raw short render: OUT left behind"
}
short_render "$work/slots32639.bin" "$blocks" \
  "holds 1 metadata blocks (3133344 bytes each: 32639 time slots x 32 bands x 3)"
head -c $(( (blockCount / 2) * 96 )) "$blocks" > "$work/half.bin"
short_render "$cfg" "$work/half.bin" "holds $((blockCount / 2)) metadata blocks (96 bytes each"

# raw streams IN: a minute of eight channels (sparse, silent) with its metadata renders whole
# in a few megabytes; a 2 GB file whose metadata covers 2 s is refused from the headers, without
# reading IN.
sparse_transport "$work/minute" 60
peak=$(python3 - "$spacdec" "$cfg" "$work/minute.bin" "$work/minute.wav" "$work/minute-out.wav" <<'PY'
import resource, subprocess, sys
try:
    rc = subprocess.run(sys.argv[1:2] + ["raw"] + sys.argv[2:], timeout=120,
                        stdout=subprocess.DEVNULL).returncode
except subprocess.TimeoutExpired:
    rc = "timeout"
print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)
read -r rc kb <<< "$peak"
# IN whole would be 46 MB as read, 92 MB as floats.
[[ $rc == 0 && $kb -lt $((40960 * peak_factor)) ]] ||
  fail "raw on a minute of input: status $rc, peak ${kb} KB"
read -r _ frames _ < <(ild "$work/minute-out.wav")
[[ $frames -eq $((60 * 48000)) ]] || fail "raw on a minute of input: $frames frames"
rm -f "$work/minute.wav" "$work/minute-out.wav"

# wait_writing PID OUT: true once the run PID writes what is to become OUT (a minute at most):
# a hidden file beside OUT, or one without a name, which /proc shows as "FOLDER/#INODE (deleted)".
wait_writing() {
  local pid=$1 folder name i
  folder=$(dirname "$2") name=$(basename "$2")
  for ((i = 0; i < 600; i++)); do
    compgen -G "$folder/.$name.*" > /dev/null && return 0
    readlink /proc/"$pid"/fd/* 2> /dev/null | grep -q "^$folder/#" && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# stopped_run SIGNAL SUBCOMMAND ARGS... OUT: a run stopped by SIGNAL midway, once it writes,
# exits with 128 + the signal and says so (but for SIGKILL, which nothing catches); it leaves
# no OUT and nothing beside it, and an OUT that was there stays as it was. Its input must keep
# it going until the signal comes.
stopped_run() {
  local signal=$1; shift
  local out=${!#} what="$1 stopped by SIG$signal" number pid rc said left
  number=$(kill -l "$signal")
  echo "an earlier OUT" > "$out"
  "$spacdec" "$@" 2> "$work/stopped.err" &
  pid=$!
  wait_writing "$pid" "$out" || fail "$what: the run ended before it wrote"
  kill -"$signal" "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null  # no "Killed" notice from the shell
  rc=$?
  said=$(< "$work/stopped.err")
  [[ $rc -eq $((128 + number)) ]] || fail "$what: status $rc, '$said'"
  [[ $signal == KILL || $said == *"stopped by signal $number; OUT not written"* ]] ||
    fail "$what: '$said'"
  cmp -s "$out" <(echo "an earlier OUT") ||
    fail "$what: the earlier OUT became $(stat -c %s "$out" 2> /dev/null || echo none) bytes"
  left=$(find "$work" -name ".$(basename "$out").*")
  [[ -z $left ]] || fail "$what: left beside OUT: $left"
  rm -f "$out" $left
}

# raw: half an hour of input (sparse, silent) keeps the run going until the signal comes.
sparse_transport "$work/long-run" 1800
for signal in TERM KILL; do
  stopped_run $signal raw "$cfg" "$work/long-run.bin" "$work/long-run.wav" "$work/stopped.wav"
done
rm -f "$work/long-run.wav" "$work/long-run.bin"

sparse_wav "$work/long.wav" 130000000
peak=$(python3 - "$spacdec" "$cfg" "$blocks" "$work/long.wav" "$work/long-out.wav" <<'PY'
import resource, subprocess, sys
try:
    r = subprocess.run(sys.argv[1:2] + ["raw"] + sys.argv[2:], timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    rc = r.returncode
    said = b"holds" in r.stderr
except subprocess.TimeoutExpired:
    rc, said = "timeout", False
print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, said)
PY
)
read -r rc kb said <<< "$peak"
[[ $rc == 1 && $said == True && $kb -lt $((40960 * peak_factor)) ]] ||
  fail "raw on a 2 GB input with 2 s of metadata: status $rc, peak ${kb} KB, reason given: $said"
[[ ! -e $work/long-out.wav ]] || fail "raw on a 2 GB input: OUT left behind"
rm -f "$work/long.wav"

# file: the AAC clip decodes to the same picture; the head turns with --yaw. The output takes
# the place of an OUT that was there, keeping its mode; a new OUT gets the mode a new file gets.
echo "an earlier OUT" > "$work/file.wav"
chmod 640 "$work/file.wav"
"$spacdec" file "$dir/clip.mp4" "$work/file.wav" || fail "file exit $?"
read -r level frames _ < <(ild "$work/file.wav")
at_least "$level" 6 || fail "file: left only $level dB louder"
"$spacdec" file "$dir/clip.mp4" "$work/file-yaw.wav" --yaw 70 || fail "file --yaw exit $?"
modes=$(stat -c %a "$work/file.wav" "$work/file-yaw.wav" | tr '\n' ' ')
[[ $modes == "640 $(printf '%o' $((0666 & ~$(umask)))) " ]] || fail "file: OUT modes $modes"
read -r level _ _ < <(ild "$work/file-yaw.wav")
below_abs "$level" 2 || fail "file --yaw 70: $level dB"
check_refusal "" 1 file "$dir/transport.wav" "$work/x.wav"

# Clips whose spatial sound the player refuses (and plays as plain sound) fail with the reason
# when they open and leave no OUT: a single metadata sample, samples twice a block long, samples
# one block long for the first half of the track and a tick longer after it (the blocks drift
# against the sound), a metadata track without its configuration or without its SpaC property,
# and (refused by the decoder, as in the player) a configuration whose every gain is 0, or whose
# every gain is 0 but one band's at 0.001, too faint together to render a step of 16-bit output.
python3 - "$cfg" "$blocks" "$dir/clip.mp4" "$work" <<'PY'
import json, sys
config = open(sys.argv[1], "rb").read()
blocks = open(sys.argv[2], "rb").read()
pieces = [blocks[i:i + 96] for i in range(0, len(blocks), 96)]
def clip(name, samples, with_config=True, with_spac=True):
    track = {"kind": "spatial", "id": 2, "references": {"cdsc": [1]}, "timescale": 48000,
             "samples": samples}
    if with_config:
        track["config"] = config.hex()
    if with_spac:
        track["SpaC"] = {"bands": [[0, 24000]], "arrays": [[[0, 0, 0.01]]]}
    description = {"ftyp": {"major": "isom", "compatible": ["isom", "zel1"]},
                   "tracks": [{"source": sys.argv[3], "source_track": "audio", "id": 1,
                               "features": 16}, track]}
    json.dump(description, open("%s/%s.json" % (sys.argv[4], name), "w"))
clip("single", [{"hex": pieces[0].hex(), "duration": 512}])
clip("slow", [{"hex": p.hex(), "duration": 1024} for p in pieces])
clip("drift", [{"hex": p.hex(), "duration": 512 + (i >= len(pieces) // 2)}
               for i, p in enumerate(pieces)])
clip("unconfigured", [{"hex": p.hex(), "duration": 512} for p in pieces], False)
clip("unproperty", [{"hex": p.hex(), "duration": 512} for p in pieces], True, False)
PY
check_clip() {  # name expected-part (of stderr and stdout)
  local err rc
  [[ -s $work/$1.mp4 ]] || "$mp4write" "$work/$1.json" "$work/$1.mp4" || { fail "mp4write $1"; return; }
  err=$("$spacdec" file "$work/$1.mp4" "$work/$1.wav" 2>&1)
  rc=$?
  [[ $rc -eq 1 && $err == *"$2"* ]] || fail "file $1: status $rc, '$err'"
  [[ ! -e $work/$1.wav ]] || fail "file $1: OUT left behind ($(stat -c %s "$work/$1.wav") bytes)"
}
# Ten kilobytes of the sound overwritten with noise: an access unit the AAC decoder cannot take.
python3 - "$dir/clip.mp4" "$work/noisy.mp4" <<'PY'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"mdat") + 50000
rng = random.Random(3)
data[at:at + 10000] = bytes(rng.getrandbits(8) for _ in range(10000))
open(sys.argv[2], "wb").write(data)
PY
got=$("$spacdec" file "$work/noisy.mp4" "$work/noisy.wav" 2>/dev/null)
rc=$?
[[ $rc -eq 1 && $got == "decode -5: access unit "*": the AAC decoder could not decode it"* ]] ||
  fail "file with a broken access unit: status $rc, '$got'"
# It fails midway, after writing the units before the broken one: it leaves no OUT, and an OUT
# that was there stays as it was.
[[ ! -e $work/noisy.wav ]] || fail "file with a broken access unit: OUT left behind ($(stat -c %s "$work/noisy.wav") bytes)"
echo "an earlier OUT" > "$work/noisy.wav"
cp "$work/noisy.wav" "$work/noisy.earlier"
"$spacdec" file "$work/noisy.mp4" "$work/noisy.wav" >/dev/null 2>&1
cmp -s "$work/noisy.wav" "$work/noisy.earlier" ||
  fail "file with a broken access unit: the earlier OUT became $(stat -c %s "$work/noisy.wav" 2>/dev/null || echo none) bytes"
# An OUT that is no file (here a link to /dev/null) is written in place and never removed.
ln -s /dev/null "$work/device.wav"
"$spacdec" file "$work/noisy.mp4" "$work/device.wav" >/dev/null 2>&1
[[ -L $work/device.wav && -c /dev/null ]] || fail "file with a broken access unit: OUT /dev/null removed"
# file stops as raw does, on each signal that ends a run from outside: a closed terminal
# (SIGHUP), SIGQUIT, a reader of its output gone (SIGPIPE), the file size limit (SIGXFSZ), and
# SIGKILL, which only a file without a name survives. Fifteen minutes of silent sound (a second
# of eight channels, repeated) with the fixture's first metadata block keep it going.
ffmpeg -nostdin -v error -y -f lavfi -i "anullsrc=r=48000:cl=7.1" -t 1 -c:a aac "$work/second.m4a"
python3 - "$cfg" "$blocks" "$work/second.m4a" "$work/long-clip.json" <<'PY'
import json, sys
config = open(sys.argv[1], "rb").read()
block = open(sys.argv[2], "rb").read()[:96]
repeat = 900
# Two metadata samples for each unit: a second holds 47 units and the encoder's priming, so
# 50 a second are more than enough.
json.dump({"ftyp": {"major": "isom", "compatible": ["isom", "zel1"]},
           "tracks": [{"source": sys.argv[3], "source_track": "audio", "id": 1, "features": 16,
                       "repeat": repeat},
                      {"kind": "spatial", "id": 2, "references": {"cdsc": [1]}, "timescale": 48000,
                       "SpaC": {"bands": [[0, 24000]], "arrays": [[[0, 0, 0.01]]]},
                       "config": config.hex(),
                       "samples": [{"hex": block.hex(), "duration": 512,
                                    "repeat": repeat * 2 * 50}]}]},
          open(sys.argv[4], "w"))
PY
"$mp4write" "$work/long-clip.json" "$work/long-clip.mp4" || fail "mp4write long-clip"
for signal in TERM HUP QUIT PIPE XFSZ KILL; do
  stopped_run $signal file "$work/long-clip.mp4" "$work/stopped.wav"
done
# A write that fails says so with OUT's name and the cause: past the file size limit (which
# then stops the run as SIGXFSZ does), and on a full disk.
echo "an earlier OUT" > "$work/limited.wav"
err=$(ulimit -f 256; "$spacdec" file "$work/long-clip.mp4" "$work/limited.wav" 2>&1)
rc=$?
[[ $rc -eq 153 && $err == *"$work/limited.wav: cannot write (File too large)"* ]] ||
  fail "file past the file size limit: status $rc, '$err'"
cmp -s "$work/limited.wav" <(echo "an earlier OUT") && [[ -z $(find "$work" -name '.limited.wav.*') ]] ||
  fail "file past the file size limit: OUT changed or something left beside it"
err=$("$spacdec" file "$dir/clip.mp4" /dev/full 2>&1)
rc=$?
[[ $rc -eq 1 && $err == "vek-spacdec: /dev/full: cannot write (No space left on device)" ]] ||
  fail "file into a full disk: status $rc, '$err'"
rm -f "$work/long-clip.mp4" "$work/long-clip.json" "$work/second.m4a" "$work/limited.wav"

# OUT that is a link to a regular file: the link stays, and the file it points at gets the WAV,
# as writing through the link would.
echo "an earlier OUT" > "$work/link-target.wav"
ln -s link-target.wav "$work/link.wav"
"$spacdec" file "$dir/clip.mp4" "$work/link.wav" || fail "file into a link: exit $?"
[[ -L $work/link.wav && $(readlink "$work/link.wav") == link-target.wav ]] ||
  fail "file into a link: the link was replaced"
[[ $(head -c 4 "$work/link-target.wav") == RIFF ]] ||
  fail "file into a link: its target kept '$(head -c 20 "$work/link-target.wav")'"
rm -f "$work/link.wav" "$work/link-target.wav"

# OUT that is an input, under its own name, a hard link or a symbolic link, is refused before
# anything is written: the input stays whole.
cp "$dir/clip.mp4" "$work/own.mp4"
ln "$work/own.mp4" "$work/own-hard.mp4"
ln -s own.mp4 "$work/own-link.mp4"
cp "$dir/transport.wav" "$work/own.wav"
cp "$cfg" "$work/own.bin"
own_input() {  # input-to-compare original args...
  local input=$1 original=$2 err rc; shift 2
  err=$("$spacdec" "$@" 2>&1 >/dev/null)
  rc=$?
  [[ $rc -eq 1 && $err == *"is an input of the run (the same file)"* ]] ||
    fail "$* (OUT an input): status $rc, '$err'"
  cmp -s "$input" "$original" || fail "$* (OUT an input): the input changed"
}
for out in own.mp4 own-hard.mp4 own-link.mp4; do
  own_input "$work/own.mp4" "$dir/clip.mp4" file "$work/own.mp4" "$work/$out"
done
own_input "$work/own.wav" "$dir/transport.wav" raw "$cfg" "$blocks" "$work/own.wav" "$work/own.wav"
own_input "$work/own.bin" "$cfg" raw "$work/own.bin" "$blocks" "$dir/transport.wav" "$work/own.bin"
rm -f "$work"/own*

# The fixture clip with every gain of its configuration set to 0 (zero), with every gain 0 but
# band 16's direct and diffuse gains at 0.001 (lone), and as it is but for those two gains at
# 0.001 (faintband), in place.
python3 - "$dir/clip.mp4" "$work" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"spcC") + 4
bands = data[at + 5] << 8 | data[at + 6]
faint = bytearray(data)
struct.pack_into(">ff", faint, at + 7 + 12 * 16 + 4, 1e-3, 1e-3)
open(sys.argv[2] + "/faintband.mp4", "wb").write(faint)
for b in range(bands):
    data[at + 7 + 12 * b + 4:at + 7 + 12 * b + 12] = bytes(8)
open(sys.argv[2] + "/zero.mp4", "wb").write(data)
struct.pack_into(">ff", data, at + 7 + 12 * 16 + 4, 1e-3, 1e-3)
open(sys.argv[2] + "/lone.mp4", "wb").write(data)
PY
check_clip single "the metadata does not pair with the sound: the metadata track has fewer samples than the sound needs (1 metadata samples for"
check_clip slow "(track 2): the metadata does not pair with the sound: a metadata sample does not last one block of the sound: metadata sample 0 lasts 1024/48000 s, and a block of 512 frames at 48000 Hz"
drift_from=$(( $(stat -c %s "$blocks") / 96 / 2 ))
check_clip drift "(track 2): the metadata does not pair with the sound: a metadata sample does not last one block of the sound: metadata sample $drift_from lasts 513/48000 s, and a block of 512 frames at 48000 Hz lasts 512/48000 s"
check_clip unconfigured "(track 2): the metadata track's sample description holds other than exactly one configuration"
check_clip unproperty "(track 2): the metadata track's sample description has no SpaC property"
check_clip zero "init -4: the metadata configuration cannot be played: every direct and every diffuse gain is 0"
check_clip lone "init -4: the metadata configuration cannot be played: its gains together are under 0.001 (the RMS over the bands of each band's larger gain), so it renders a transport at an ordinary level under one step of 16-bit output: silence"
# One faint band among the others as they were renders the source as the intact clip does.
"$spacdec" file "$work/faintband.mp4" "$work/faintband.wav" || fail "file faintband exit $?"
read -r level _ _ < <(ild "$work/faintband.wav")
at_least "$level" 6 || fail "file faintband: left only $level dB louder"

# Nothing that a run wrote beside its OUT is left.
left=$(find "$work" -name '.*')
[[ -z $left ]] || fail "files left beside OUT: $left"

if ((failures > 0)); then exit 1; fi
echo "ok"
