#!/usr/bin/env bash
# The tools on inputs that are not what they read: a FIFO without a writer is refused at once
# (as the player refuses it), random bytes given to the AAC decoder are refused with the field
# that is wrong, and a sound rate no sample entry holds is refused before anything is written.
#   refuse_hostile_inputs.sh VEK_MP4PROBE VEK_AACDEC VEK_SPACDEC VEK_SPATIAL VEK_MP4WRITE
set -uo pipefail
probe=$1 aacdec=$2 spacdec=$3 spatial=$4 mp4write=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Every run is bounded: a tool that waits for a writer would otherwise hold the test for ever.
expect() {  # status stderr-part command...
  local status=$1 says=$2; shift 2
  local err rc
  err=$(timeout 30 "$@" 2>&1 >/dev/null)
  rc=$?
  [[ $rc -eq $status && $err == *"$says"* ]] ||
    fail "$(basename "$1") ${*:2}: status $rc, '$err' (want $status, '$says')"
}

mkfifo "$work/fifo"
expect 1 "not a regular file" "$probe" "$work/fifo"
expect 1 "not a regular file" "$aacdec" "$work/fifo" "$work/out.raw"
expect 1 "not a regular file" "$spacdec" file "$work/fifo" "$work/out.wav"
expect 1 "not a regular file" "$spatial" render "$work/fifo" "$work/out.wav"
expect 1 "not a regular file" "$probe" "$work"

# Bytes from a fixed seed: somewhere among them a sync word, and behind it a header that is
# no AAC-LC stream.
python3 -c "import random, sys; random.seed(11); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(65536)))" > "$work/random.aac"
expect 1 "stream refused (-5): the ADTS header at byte " "$aacdec" "$work/random.aac" "$work/out.raw"

printf '\0\0\0\0' > "$work/pcm.raw"
for rate in 0 4294967295 4294967296; do
  printf '{"tracks": [{"kind": "pcm", "raw": "%s", "channels": 1, "rate": %s}]}' \
    "$work/pcm.raw" "$rate" > "$work/rate.json"
  rm -f "$work/rate.mp4"
  expect 1 "a sound sample entry takes 1 to 2147483647 Hz" "$mp4write" "$work/rate.json" "$work/rate.mp4"
  [[ ! -e $work/rate.mp4 ]] || fail "mp4write wrote a file for rate $rate"
done

if ((failures > 0)); then exit 1; fi
echo "ok"
