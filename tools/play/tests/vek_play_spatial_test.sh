#!/usr/bin/env bash
# Spatial audio from recording to ears. A simulated eight-microphone array hears pink noise at
# +70 degrees (left) for 3 s, then at -70 degrees for 3 s; make-spac-clip makes a clip of it with
# 8 and with 2 transport channels; vek-play plays them through SDL's disk driver in real time.
# The interaural level difference (left minus right, 2 to 8 kHz) of what it wrote must show:
#   plain       the first part louder on the left (>= 6 dB, 4 dB with 2 transport channels),
#               the second louder on the right by as much;
#   --yaw 70    the head turned to the source: the first part within 2 dB;
#   --turn 1500:70  the first part louder on the left until 1.5 s, within 2 dB after;
#   refused     a spatial configuration the decoder cannot read: error 300, and the picture
#               plays on to the end of the file;
#   seeks       (mode "seeks") ten random seeks with --av-log: the louder side of the sound
#               after each seek matches the file time it landed on; the 90th percentile of
#               |pts - audio| is printed, and with mode "seeks-sync" (a real-time measurement
#               for a quiet machine) it must stay within 20 ms.
#   vek_play_spatial_test.sh VEK_PLAY SPATIAL_TOOL_DIR WORK_DIR [plays|seeks|seeks-sync]
set -euo pipefail
play=$1
tools=$2
dir=$3
mode=${4:-plays}
mkdir -p "$dir"
cd "$dir"

# ---- the clips ----
make_clips() {
  [[ -s clip8.mp4 && -s clip2.mp4 ]] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=3:seed=7" \
    -c:a pcm_s16le source.wav
  "$tools/vek-spatial" simulate-array --device tz1 --source 70,0 source.wav left.wav
  "$tools/vek-spatial" simulate-array --device tz1 --source -70,0 source.wav right.wav
  ffmpeg -nostdin -v error -y -i left.wav -i right.wav -filter_complex "[0][1]concat=n=2:v=0:a=1" \
    -c:a pcm_f32le array.wav
  # A small picture with a key frame every 5 (seeks land close to their targets) keeps the
  # picture's share of the machine small; the 2-channel clip gets the tool's own test pattern.
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=256x128:rate=25" -t 6 -c:v libx264 \
    -preset veryfast -pix_fmt yuv420p -x264-params keyint=5:bframes=2 picture.mp4
  "$tools/make-spac-clip" array.wav clip8.tmp.mp4 --transport 8 --video picture.mp4
  "$tools/make-spac-clip" array.wav clip2.tmp.mp4 --transport 2
  cat >refused.json <<'JSON'
{"ftyp": {"major": "zel1", "compatible": ["zel1", "isom"]},
 "tracks": [
  {"source": "clip8.tmp.mp4", "source_track": "video", "id": 1},
  {"source": "clip8.tmp.mp4", "source_track": "audio", "id": 2, "features": 16},
  {"kind": "spatial", "id": 3, "references": {"cdsc": [2]},
   "SpaC": {"bands": [[0, 24000]], "arrays": [[[0, 0, 0.01]]]}, "config": "00",
   "samples": [{"hex": "00", "duration": 10, "repeat": 620}]}
 ]}
JSON
  "$tools/../mp4write/vek-mp4write" refused.json refused.mp4
  mv clip8.tmp.mp4 clip8.mp4
  mv clip2.tmp.mp4 clip2.mp4
}
make_clips

# run NAME CLIP ARGS...: plays CLIP into NAME.s16 and NAME.log.
run() {
  local name=$1 clip=$2
  shift 2
  rm -f "$name.s16"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$name.s16 timeout -s KILL 90 "$play" "$clip" "$@" \
    >"$name.log" 2>"$name.err" || { echo "FAIL vek-play $name ended with $?"; cat "$name.err"; return 1; }
}

status=0
# expect_refusal STATUS TEXT ARGS...: make-spac-clip ends with STATUS and says TEXT.
expect_refusal() {
  local want=$1 text=$2 got=0
  shift 2
  "$tools/make-spac-clip" "$@" refused-out.mp4 2>refusal.err || got=$?
  if [[ $got != "$want" ]] || ! grep -q "$text" refusal.err; then
    echo "FAIL make-spac-clip $*: status $got, $(cat refusal.err)"
    status=1
  else
    echo "ok   make-spac-clip $* refused: $text"
  fi
}
if [[ $mode == plays ]]; then
  expect_refusal 2 usage array.wav --transport 3
  expect_refusal 1 "analysis of source.wav failed" source.wav
  # Too few bits leave the decoded channels too far from the transport.
  expect_refusal 1 "do not match the transport" array.wav --bitrate 32
  # The four plays measure levels, not time: they run side by side.
  run plain8 clip8.mp4 & p1=$!
  run plain2 clip2.mp4 & p2=$!
  run yaw8 clip8.mp4 --yaw 70 & p3=$!
  run turn8 clip8.mp4 --turn 1500:70 & p4=$!
  run refused refused.mp4 & p5=$!
  for p in $p1 $p2 $p3 $p4 $p5; do wait "$p" || status=1; done
  ((status == 0)) || exit 1
else
  # Dwells long enough that most pictures are judged in steady playback, not just after a seek.
  run seeks8 clip8.mp4 --av-log --random-seeks 10 --seed 11 --dwell-ms 1600 1800 || exit 1
fi

# The head-shadow band of each written file, for the level measurements.
for f in *.s16; do
  ffmpeg -nostdin -v error -y -f s16le -ar 48000 -ac 2 -i "$f" \
    -af "highpass=f=2000:poles=2,highpass=f=2000:poles=2,lowpass=f=8000:poles=2,lowpass=f=8000:poles=2" \
    -f f32le "${f%.s16}.band"
done

python3 - "$mode" <<'PY'
import array, math, sys
RATE = 48000
mode = sys.argv[1]
fail = 0

def load(name):
    raw = array.array('h', open(name + '.s16', 'rb').read())
    band = array.array('f', open(name + '.band', 'rb').read())
    return raw, band

def ild(band, start, end):
    """Left minus right level in dB over frames start..end of the band-passed sound."""
    start, end = max(0, int(start)), min(len(band) // 2, int(end))
    if end - start < RATE // 10:
        return None
    l = sum(band[2 * i] ** 2 for i in range(start, end))
    r = sum(band[2 * i + 1] ** 2 for i in range(start, end))
    if l <= 0 or r <= 0:
        return None
    return 10 * math.log10(l / r)

def expect(label, value, low=None, high=None, within=None):
    global fail
    ok = value is not None
    if ok and low is not None: ok = value >= low
    if ok and high is not None: ok = value <= high
    if ok and within is not None: ok = abs(value) < within
    shown = 'none' if value is None else '%.2f dB' % value
    print(('ok   ' if ok else 'FAIL ') + label + ': ' + shown)
    if not ok: fail = 1

if mode == 'plays':
    # The written sound in quarter seconds, quiet ones left out: a machine too busy to keep the
    # output fed inserts silence, which moves later sound but changes no level difference.
    def windows(name):
        raw, band = load(name)
        step = RATE // 4
        out, power = [], []
        for start in range(0, len(band) // 2 - step, step):
            l = sum(band[2 * i] ** 2 for i in range(start, start + step))
            r = sum(band[2 * i + 1] ** 2 for i in range(start, start + step))
            out.append((l, r))
        loudest = max((l + r for l, r in out), default=0)
        return [10 * math.log10(l / r) for l, r in out if l > 0 and r > 0 and l + r > 1e-3 * loudest]
    def run_of(values, test, length, after=0):
        """Index of the first run of `length` windows from `after` on that all pass `test`."""
        for i in range(after, len(values) - length + 1):
            if all(test(v) for v in values[i:i + length]):
                return i
        return None
    def median(values):
        return sorted(values)[len(values) // 2]
    for name, need in (('plain8', 6.0), ('plain2', 4.0)):
        w = windows(name)
        left = run_of(w, lambda v: v >= need, 6)
        right = run_of(w, lambda v: v <= -need, 6, 0 if left is None else left + 6)
        expect(name + ' source at +70 degrees, left louder',
               None if left is None else median(w[left:left + 6]), low=need)
        expect(name + ' then at -70 degrees, right louder',
               None if right is None else median(w[right:right + 6]), high=-need)
    w = windows('yaw8')
    right = run_of(w, lambda v: v <= -6.0, 4)
    still = run_of(w[:right] if right is not None else w, lambda v: abs(v) < 2.0, 6)
    expect('yaw8 head turned to the source (then the source behind on the right)',
           None if still is None or right is None or max(w[:right]) >= 6.0 else median(w[still:still + 6]),
           within=2.0)
    turns = [l for l in open('turn8.log') if l.startswith('turn ')]
    if len(turns) != 1:
        print('FAIL turn8 printed', len(turns), 'turns'); fail = 1
    w = windows('turn8')
    left = run_of(w, lambda v: v >= 6.0, 3)
    turned = None if left is None else run_of(w, lambda v: abs(v) < 2.0, 3, left + 3)
    expect('turn8 before the turn, left louder', None if left is None else median(w[left:left + 3]), low=6.0)
    expect('turn8 after the turn', None if turned is None else median(w[turned:turned + 3]), within=2.0)
    refused = open('refused.log').read().split('\n')
    ok = 'error 300' in refused and 'state 5' in refused
    print(('ok   ' if ok else 'FAIL ') + 'refused configuration: error 300, picture to the end: ' +
          ' '.join(l for l in refused if l))
    if not ok: fail = 1
    sys.exit(fail)

# ---- seeks ----
log = open('seeks8.log').read().splitlines()
raw, band = load('seeks8')
if any(l.startswith('error ') for l in log):
    print('FAIL errors reported:', [l for l in log if l.startswith('error ')]); fail = 1
# Where each seek landed: the sound's file time at the first picture shown from the seek's
# target on (it lands on the key frame at or before the target; pictures still shown from
# before the seek are passed over).
marks, landed, target = [], [], None
for l in log:
    if l.startswith('seek '):
        target = int(l.split()[1])
        marks.append(int(l.split()[2]) // 4)
        landed.append(None)
    elif l.startswith('av ') and target is not None:
        p, q = map(int, l.split()[1:3])
        if q >= 0 and target - 1200 <= p <= target + 100:
            landed[-1] = q
            target = None
if len(marks) != 10:
    print('FAIL', len(marks), 'seeks instead of 10'); fail = 1
# After each seek: the sound from 300 ms on (what the output still held has played out) for
# 800 ms at most, whose file times run from where the seek landed on. Judged when all of it lies
# clear of the change of side at 3 s.
judged = 0
bounds = marks + [len(band) // 2]
for i, start in enumerate(marks):
    if landed[i] is None:
        continue
    end = min(bounds[i + 1], start + int(1.1 * RATE))
    first = landed[i] / 1000.0
    last = first + (end - start) / RATE
    if last < 2.8:
        side = 1
    elif first > 3.2:
        side = -1
    else:
        continue
    value = ild(band, start + 0.3 * RATE, end)
    judged += 1
    expect('seek %d landed at %d ms, %s louder' % (i, landed[i], 'left' if side > 0 else 'right'),
           None if value is None else side * value, low=6.0)
if judged < 3:
    print('FAIL only', judged, 'seeks could be judged'); fail = 1
# Picture against sound, from the second frame shown after the start and after each seek.
gaps, skip = [], True
for l in log:
    if l.startswith('seek '):
        skip = True
    elif l.startswith('av '):
        p, q = map(int, l.split()[1:3])
        if q < 0:
            continue
        if skip:
            skip = False
            continue
        gaps.append(abs(p - q))
gaps.sort()
p90 = gaps[min(len(gaps) - 1, int(0.9 * len(gaps)))] if gaps else -1
print('frames', len(gaps), '|pts - audio| p90', p90, 'ms')
if len(gaps) < 50 or (mode == 'seeks-sync' and p90 > 20):
    print('FAIL picture and sound apart: p90', p90, 'ms over', len(gaps), 'frames'); fail = 1
sys.exit(fail)
PY
