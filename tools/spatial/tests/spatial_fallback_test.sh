#!/usr/bin/env bash
# A clip whose spatial sound is refused plays its transport as plain sound at the level of its
# spatial decode, and vek-spacdec refuses what the player refuses. make-spac-clip makes clips of a
# simulated eight-microphone array ("tz1") hearing pink noise from straight ahead, with 8 and with
# 2 transport channels; from them come copies whose spatial sound the player gives up, changed
# in place in the configuration of the metadata track's sample description:
#   zero       every direct and every diffuse gain 0: the spatial decoder refuses it when set up;
#   unpaired   block length 0: the reader refuses the metadata track when the file opens;
#   denormal8  every gain 1e-45, which renders silence as 0 does;
#   nodiffuse2 every diffuse gain 1e-45: the two-channel renderer plays each band at its diffuse
#              gain alone, so this renders silence too;
#   faint8     every gain 5e-4 and
#   faint2     every diffuse gain 5e-4: this transport renders under one step of 16-bit output;
#   lone8      every gain 0 but band 16's direct and diffuse gains, at 1e-3, and
#   lone2      every gain 0 but band 16's, at 1e-3: the gains together render under one step
#              too (every band at 1e-3 would play near -88 dBFS, and is accepted);
# a copy whose metadata samples last one block (512 ticks of 48000) for the first half of the
# track and 513 ticks after it (its stts changed, and the chunk offsets moved past the longer
# table): the blocks drift against the sound, which the reader refuses when the file opens:
#   drift8;
# and copies whose metadata samples are empty (stsz entries 0, by mp4_damage.py), which the
# reader refuses when the file opens: the decoder refuses a unit with an empty metadata sample,
# and the spatial path plays it as silence:
#   empty8     every sample empty: no block has its directions;
#   sparse8    every sample but the first empty: one unit of sound, then silence;
#   odd8       every other sample empty: each unit (two blocks) has an empty one.
# vek-play plays them all through SDL's disk driver. The intact clips report no error; the others
# report error 300, play to the end, and their sound lies within 1.5 dB of the intact clip's.
# The level is the RMS over the 100 ms windows that are not silent: a machine too busy to keep
# the output fed inserts silence, which changes no level of the sound itself. vek-spacdec file
# decodes the intact clips and refuses the others, saying why and leaving no OUT.
#   spatial_fallback_test.sh VEK_PLAY SPATIAL_TOOL_DIR VEK_SPACDEC WORK_DIR
set -euo pipefail
damage=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests" && pwd)/mp4_damage.py
play=$1
tools=$2
spacdec=$3
dir=$4
mkdir -p "$dir"
cd "$dir"

if [[ ! -s clip8.mp4 || ! -s clip2.mp4 ]]; then
  ffmpeg -nostdin -v error -y -f lavfi \
    -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=3:seed=7" -c:a pcm_s16le \
    source.wav
  "$tools/vek-spatial" simulate-array --device tz1 --source 0,0 source.wav array.wav
  "$tools/make-spac-clip" array.wav clip2.tmp.mp4 --transport 2
  "$tools/make-spac-clip" array.wav clip8.tmp.mp4 --transport 8
  mv clip2.tmp.mp4 clip2.mp4
  mv clip8.tmp.mp4 clip8.mp4
fi
for n in 8 2; do
  python3 - "clip$n.mp4" "$n" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
n = sys.argv[2]
at = data.find(b"spcC") + 4  # the configuration: blockLength u16, u8, timeSlots u16, bands u16
assert at > 4 and data.find(b"spcC", at) < 0, "one spcC box"
bands = data[at + 5] << 8 | data[at + 6]
def gains(name, diffuse, direct=None):  # each band: frequency, diffuse gain, direct gain
    copy = bytearray(data)
    for b in range(bands):
        struct.pack_into(">f", copy, at + 7 + 12 * b + 4, diffuse)
        if direct is not None:
            struct.pack_into(">f", copy, at + 7 + 12 * b + 8, direct)
    open(name + n + ".mp4", "wb").write(copy)
gains("zero", 0.0, 0.0)
gains("denormal" if n == "8" else "nodiffuse", 1e-45, 1e-45 if n == "8" else None)
gains("faint", 5e-4, 5e-4 if n == "8" else None)
lone = bytearray(open("zero" + n + ".mp4", "rb").read())
struct.pack_into(">ff", lone, at + 7 + 12 * 16 + 4, 1e-3, 1e-3)  # band 16: diffuse, direct
open("lone" + n + ".mp4", "wb").write(lone)
unpaired = bytearray(data)
unpaired[at:at + 2] = bytes(2)
open("unpaired" + n + ".mp4", "wb").write(unpaired)
PY
done
drift_from=$(python3 - clip8.mp4 drift8.mp4 "$(dirname "$damage")" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[3])
import mp4_damage as m
data = bytearray(open(sys.argv[1], "rb").read())
def tracks():
    return [m.Track(data, c) for c in m.find(data, 0, len(data), [b"moov", b"trak"])]
meta = next(t for t in tracks() if t.handler() == b"meta")
(count, delta), = meta.entries(m.STBL + [b"stts"])
half = count // 2
chain = meta.box(m.STBL + [b"stts"])
off, header = chain[-1]
old = m.box_size(data, off, header)
data[off + header + 4:off + old] = m.pack_entries([(half, delta), (count - half, delta + 1)])
grow = header + 4 + 4 + 16 - old
for parent, parent_header in chain:
    assert parent_header == 8
    struct.pack_into(">I", data, parent, m.box_size(data, parent, parent_header) + grow)
# The movie header comes before the media data, which moves with it.
for t in tracks():
    stco = m.body(data, t.box(m.STBL + [b"stco"]))
    for i in range(struct.unpack_from(">I", data, stco)[0]):
        at = stco + 4 + 4 * i
        struct.pack_into(">I", data, at, struct.unpack_from(">I", data, at)[0] + grow)
open(sys.argv[2], "wb").write(data)
print(half)  # the first sample that lasts 513 ticks
PY
)
python3 "$damage" clip8.mp4 empty8.mp4 empty_meta
python3 "$damage" clip8.mp4 sparse8.mp4 empty_meta_but_first
python3 "$damage" clip8.mp4 odd8.mp4 empty_meta_odd

refused8=(zero8 unpaired8 denormal8 faint8 lone8 drift8 empty8 sparse8 odd8)
refused2=(zero2 unpaired2 nodiffuse2 faint2 lone2)
names=(clip8 "${refused8[@]}" clip2 "${refused2[@]}")
pids=()
for name in "${names[@]}"; do
  rm -f "$name.s16"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$name.s16 timeout -s KILL 90 "$play" "$name.mp4" \
    >"$name.log" 2>"$name.err" &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  wait "${pids[$i]}" || { echo "FAIL vek-play ${names[$i]} ended with $?"; cat "${names[$i]}.err"; status=1; }
done
((status == 0)) || exit 1

# vek-spacdec agrees with the player: it decodes what the player decodes spatially and refuses,
# with a reason and no OUT, what the player plays as plain sound.
declare -A why=(
  [zero8]="every direct and every diffuse gain is 0" [zero2]="every diffuse gain is 0"
  [unpaired8]="the metadata has no block length" [unpaired2]="the metadata has no block length"
  [denormal8]="every direct and every diffuse gain is 0 or under 0.001"
  [nodiffuse2]="every diffuse gain is 0 or under 0.001, and the renderer of transports other"
  [faint8]="every direct and every diffuse gain is 0 or under 0.001"
  [faint2]="every diffuse gain is 0 or under 0.001, and the renderer of transports other"
  [lone8]="init -4: the metadata configuration cannot be played: its gains together are under 0.001"
  [lone2]="its diffuse gains together are under 0.001 (their RMS over the bands), and the renderer"
  [drift8]="spatial sound is unusable (track 3): the metadata does not pair with the sound: a metadata sample does not last one block of the sound: metadata sample $drift_from lasts 513/48000 s, and a block of 512 frames at 48000 Hz lasts 512/48000 s"
  [empty8]="spatial sound is unusable (track 3): the metadata track's samples are all empty"
  [sparse8]="a metadata sample that the sound needs is empty, so its block has no directions (sample 1 of"
  [odd8]="a metadata sample that the sound needs is empty, so its block has no directions (sample 1 of"
)
for n in 8 2; do
  "$spacdec" file "clip$n.mp4" "clip$n.wav" >/dev/null 2>&1 && [[ -s clip$n.wav ]] ||
    { echo "FAIL vek-spacdec file clip$n.mp4"; status=1; }
  refused="refused$n[@]"
  for name in "${!refused}"; do
    rm -f "$name.wav"
    rc=0
    said=$("$spacdec" file "$name.mp4" "$name.wav" 2>&1) || rc=$?
    if [[ $rc -ne 1 || $said != *"${why[$name]}"* || -e $name.wav ]]; then
      echo "FAIL vek-spacdec file $name.mp4: status $rc, OUT $([[ -e $name.wav ]] && echo left || echo none), '$said'"
      status=1
    else
      echo "ok   vek-spacdec file $name.mp4 refused: $said"
    fi
  done
done

python3 - "${refused8[*]}" "${refused2[*]}" <<'PY' || status=1
import array, math, sys
RATE, WINDOW = 48000, 4800
fail = 0

def level(name):
    """RMS in dBFS over the windows that are not silent, and the peak."""
    raw = array.array('h', open(name + '.s16', 'rb').read())
    powers = []
    for start in range(0, len(raw) - 2 * WINDOW, 2 * WINDOW):
        w = raw[start:start + 2 * WINDOW]
        powers.append(sum(v * v for v in w) / len(w) / 32768.0 ** 2)
    if not powers or max(powers) == 0:
        return None, 0.0
    loudest = max(powers)
    kept = [p for p in powers if p > 1e-3 * loudest]
    return 10 * math.log10(sum(kept) / len(kept)), max(abs(v) for v in raw) / 32768.0

for transport, refused in zip(('8', '2'), sys.argv[1:3]):
    intact, intactPeak = level('clip' + transport)
    log = open('clip' + transport + '.log').read().split('\n')
    ok = intact is not None and not any(l.startswith('error') for l in log) and 'state 5' in log
    print(('ok   ' if ok else 'FAIL ') + 'clip%s spatial: %s dBFS, peak %.3f, %s' %
          (transport, 'silent' if intact is None else '%.2f' % intact, intactPeak,
           ' '.join(l for l in log if l)))
    fail |= not ok
    for name in refused.split():
        db, peak = level(name)
        log = open(name + '.log').read().split('\n')
        reported = 'error 300' in log and 'state 5' in log
        close = db is not None and intact is not None and abs(db - intact) <= 1.5
        ok = reported and close
        print(('ok   ' if ok else 'FAIL ') + '%s plain: %s dBFS, peak %.3f (%s dB from spatial), %s' %
              (name, 'silent' if db is None else '%.2f' % db, peak,
               'n/a' if db is None or intact is None else '%+.2f' % (db - intact),
               ' '.join(l for l in log if l)))
        fail |= not ok
sys.exit(fail)
PY
exit $status
