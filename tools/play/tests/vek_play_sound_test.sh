#!/usr/bin/env bash
# What the player's sound output writes, through SDL's disk driver, on clips made here.
#   ends     Three clips (48 kHz stereo, 48 kHz mono, 44.1 kHz stereo) played through as fast as
#            the disk driver goes (SDL_DISKAUDIODELAY=0) and at its real pace, where the output's
#            buffer is full when the sound ends: the written sound must hold every frame ffmpeg
#            decodes from the track, in order, and nothing before or after it: the encoder's
#            priming cut as the edit list says, the end complete. The clips' sound never passes
#            through zero, so the device's own silences (zero frames it played while it waited
#            for data) can be told from it and are left out.
#   seeks    Random seeks while playing, in real time, on two clips whose tone tells the second
#            of the file it comes from (400 Hz + 200 Hz per second): a 1 s GOP without B-frames
#            and a B-frame clip. After each seek the written sound may finish what the output
#            held, then be silent; the first sound after the silence must be from the target's
#            second (not from the old position, nor past the target), and from there the seconds
#            run on in order. Prints the silence after each seek.
#   rendered-seeks  The same on clips whose sound goes through renderers that keep state from
#            block to block (a 5.1 bed rendered binaurally, a spatial-audio clip, and its
#            eight-channel transport played as a bed when its spatial sound is refused), judged
#            by the tones of each 20 ms slice: no slice after a seek may hold the old position's
#            tone, neither what the renderer kept from before it nor a unit decoded before it.
#   trims    Clips trimmed at their start (both tracks' edits, or the sound's alone): the sound
#            written is what ffmpeg decodes from the edit, from its first frame; played in real
#            time, opened and after a seek to 0, the pictures keep with their sound.
#   gaps     A clip whose sound chunks from about 3 s to 4 s point past the file's end (a chunk
#            offset that lies), played in real time: the sound before them and the sound after
#            them are written, each as ffmpeg decodes it from the whole clip, with at least the
#            lost second between (the gap keeps its time), and the pictures after the gap keep
#            with their clock. (ffmpeg itself stops the sound at the first unreadable chunk.)
#   damaged  Seeks into damaged audio sample tables (an stts entry with count 0, an stsz entry of
#            2^31) of a plain H.264 + AAC clip and of a spatial-audio clip: the picture must play
#            on to the end as it does on the intact clip (pictures counted with --framecrc, at
#            least nine in ten of the intact clip's).
#   oversized A 6.5 s clip with B-frames whose every sound sample claims 20 MiB (all over one
#            20 MiB region: the first AAC frame, then zeros) or 100 MiB (a sparse file), played
#            under an address-space cap (ulimit -v) far below what reading such samples takes:
#            every picture is shown as in the intact clip, which plays under the same cap, and
#            the lost sound is said (error 101). (ffmpeg decodes the pictures and refuses every
#            sound packet.)
#   vek_play_sound_test.sh VEK_PLAY WORK_DIR MODE [SPATIAL_TOOL_DIR]
set -euo pipefail
play=$1
dir=$2
mode=$3
tools=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cd "$dir"

# A clip with a tone whose pitch steps up every second. $1 name, $2 rate, $3 channels,
# $4 x264 params, $5 level expression (the tone rides on it), $6 seconds. Without perceptual
# noise substitution, whose noise each decoder draws afresh: the player's sound would then differ
# from ffmpeg's by more than the comparison allows now and then.
make_clip() {
    local name=$1 rate=$2 channels=$3 params=$4 level=$5 seconds=$6
    [[ -s $name.mp4 && -s $name.s16 ]] && return
    local tone="$level*sin(2*PI*t*(400+200*floor(t)))"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "aevalsrc='$tone':s=$rate" -t "$seconds" -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params "$params" -ac "$channels" -c:a aac -aac_pns 0 \
        "$name.tmp.mp4"
    mv "$name.tmp.mp4" "$name.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$name.mp4" -map 0:a -f s16le "$name.s16"
}

# Whether OUT (what vek-play wrote through the disk driver, stereo) holds every frame of REF
# (ffmpeg's decode of the track, CHANNELS channels at RATE), in order, and nothing before or
# after it; the device's silences (zero frames) are left out.
sound_matches() {  # out ref channels rate
    python3 - "$@" <<'PY'
import array, sys
out = array.array('h', open(sys.argv[1], 'rb').read())
ref = array.array('h', open(sys.argv[2], 'rb').read())
rch, rate = int(sys.argv[3]), int(sys.argv[4])
TOL = 512  # two decoders of the same bits differ by a few steps, more at a transient
frames = [(out[k], out[k + 1]) for k in range(0, len(out) - 1, 2) if out[k] or out[k + 1]]
n_ref = len(ref) // rch
def value(i, c): return ref[i * rch + (c if rch == 2 else 0)]  # mono plays on both sides
# Reference frames within the tolerance of zero (the decoded tail past the signal's end) cannot
# be told from the device's silence: they may be missing from what is left.
i = j = quiet = 0
while i < n_ref:
    if j < len(frames) and all(abs(frames[j][c] - value(i, c)) <= TOL for c in range(2)):
        j += 1
    elif all(abs(value(i, c)) <= TOL for c in range(2)):
        quiet += 1
    else:
        break
    i += 1
rest = len(frames) - j
print('played %d of %d reference frames (%d quiet), first missing at %.4f s, %d frames after it'
      % (i, n_ref, quiet, i / float(rate), rest if i == n_ref else 0))
if i < n_ref:
    print('FAIL the written sound departs from the track at %.4f s (%.1f ms before its end)'
          % (i / float(rate), (n_ref - i) * 1000.0 / rate))
    sys.exit(1)
if rest:
    print('FAIL %d frames of sound after the end of the track' % rest)
    sys.exit(1)
PY
}

# Whether the pictures of vek-play's --av-log LOG keep with their sound: the median of picture
# minus sound over the frames shown with sound going out (of pictures from FROM_MS on), leaving out
# those a loaded machine drew after the picture side stalled (av_judge.py), within the A/V tests'
# 20 ms; the pictures shown with sound span at least SPAN_MS.
av_in_step() {  # name log from_ms span_ms
    python3 "$here/av_judge.py" "$2" "$1" --bound 20 --from-ms "$3" --min-span-ms "$4"
}

fail=0

# Plays CLIP.mp4 through SDL's disk driver with ten random seeks (the same ones every run):
# the sound in CLIP.seeks.s16, the seeks in CLIP.seeks.log.
play_random_seeks() {  # clip
    rm -f "$1.seeks.s16"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$1.seeks.s16 timeout -s KILL 120 "$play" \
        "$1.mp4" --random-seeks 10 --seed 3 --dwell-ms 500 900 > "$1.seeks.log" 2>/dev/null || {
        echo "FAIL $1: vek-play ended with $?"
        fail=1
        return 1
    }
}

if [[ $mode == ends ]]; then
    # 0.4 + 0.15 sin: never near zero as the encoder gives it back (0.3 + 0.25 sin crossed zero
    # in mono), so a zero frame is the device's silence.
    for run in "end-stereo48 48000 2 fast" "end-mono48 48000 1 fast" "end-stereo44 44100 2 fast" \
               "end-stereo48 48000 2 real" "end-mono48 48000 1 real" "end-stereo44 44100 2 real"; do
        set -- $run
        make_clip "$1" "$2" "$3" bframes=2:keyint=25 "0.4+0.15" 8
        name=$1.$4
        rm -f "$name.out.s16"
        delay=()
        [[ $4 == fast ]] && delay=(SDL_DISKAUDIODELAY=0)
        env "${delay[@]}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$name.out.s16 \
            timeout -s KILL 120 "$play" "$1.mp4" > "$name.log" 2>/dev/null || {
            echo "FAIL $name: vek-play ended with $?"
            fail=1
            continue
        }
        echo -n "$name: "
        sound_matches "$name.out.s16" "$1.s16" "$3" "$2" || fail=1
    done
    exit $fail
fi

if [[ $mode == seeks ]]; then
    make_clip gop1 48000 2 bframes=0:keyint=25 0.5 8
    make_clip bframes 48000 2 bframes=3:keyint=25 0.5 8
    for clip in gop1 bframes; do
        play_random_seeks "$clip" || continue
        echo "$clip:"
        python3 - "$clip.seeks.s16" "$clip.seeks.log" <<'PY' || fail=1
import array, sys
RATE = 48000
WIN = RATE // 100  # 10 ms
left = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
log = open(sys.argv[2]).read().splitlines()
# Each seek line carries the disk file's size (4 bytes a frame) when the seek was asked.
seeks = [(int(l.split()[1]), int(l.split()[2]) // 4) for l in log if l.startswith('seek ')]
def label(w):
    """The second of the file a 10 ms window's tone comes from; None for silence, '~' for a
    window that is partly silent (a start, an end or a cut), whose crossings say nothing."""
    seg = left[w * WIN:(w + 1) * WIN]
    peaks = [max(abs(v) for v in seg[k:k + WIN // 8]) for k in range(0, WIN, WIN // 8)]
    if max(peaks) < 2000:
        return None
    if min(peaks) < 8000:
        return '~'
    halves = [sum(1 for a, b in zip(h, h[1:]) if (a < 0) != (b < 0))
              for h in (seg[:WIN // 2], seg[WIN // 2:])]
    # A tone's halves differ by one crossing at most. More is a window where the old sound runs
    # straight into the new one (the output had no silence to play between them): it holds two
    # seconds and reads as neither.
    if abs(halves[0] - halves[1]) > 1:
        return '~'
    crossings = sum(halves) + ((seg[WIN // 2 - 1] < 0) != (seg[WIN // 2] < 0))
    return round((crossings * 50 - 400) / 200)  # 2f crossings a second
labels = [label(w) for w in range(len(left) // WIN)]
fail = 0
ends = [m for _, m in seeks] + [len(left)]
silences = []
if len(seeks) < 8:
    print('FAIL only', len(seeks), 'seeks were made'); fail = 1
for n, (target, mark) in enumerate(seeks):
    seq = labels[mark // WIN + 1:ends[n + 1] // WIN]
    heard = [l for l in labels[max(0, mark // WIN - 20):mark // WIN] if l not in (None, '~')]
    old = heard[-1] if heard else None
    # What the output held plays out first (the old position's sound, maybe into its next
    # second), then silence until the new sound, or the new sound at once. A second that is
    # also the target's is taken as the new sound: its pitch cannot tell the two apart.
    targets = (target // 1000, (target + 45) // 1000)
    held = set() if old is None else {old, old + 1} - set(targets)
    k = 0
    while k < len(seq) and (seq[k] == '~' or seq[k] in held):
        k += 1
    quiet_from = k
    while k < len(seq) and seq[k] in (None, '~'):
        k += 1
    text = ''.join('.' if l is None else str(l) for l in seq[:k + 10])
    problems = []
    if k == len(seq):
        print('  seek %5d: %s (no new sound before the next seek)' % (target, text))
        continue
    silences.append(sum(1 for l in seq[quiet_from:k] if l is None) * 10)
    if seq[k] not in targets:
        problems.append('the first sound after the silence is from second %s' % seq[k])
    previous = seq[k]
    for l in seq[k:]:
        if l in (None, '~'):
            continue
        if l < previous or l > previous + 1:
            problems.append('second %s follows second %s' % (l, previous))
            break
        previous = l
    print('  seek %5d from second %s: %s %s' % (target, old, text, '; '.join(problems)))
    if problems:
        fail = 1
print('  silence after each seek (ms):', silences)
sys.exit(fail)
PY
    done
    exit $fail
fi

if [[ $mode == rendered-seeks ]]; then
    # The seconds' tone (400 Hz + 200 Hz per second) through the renderers that keep state from
    # block to block: a 5.1 bed (FL, FR and FC) rendered binaurally, a spatial-audio clip of a
    # simulated eight-microphone array hearing it from straight ahead, and that clip with its
    # spatial sound refused (every gain 0), whose eight-channel transport plays as a bed.
    tone="0.2*sin(2*PI*t*(400+200*floor(t)))"
    if [[ ! -s bed51.mp4 ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
            -f lavfi -i "aevalsrc='$tone|$tone|$tone|0|0|0:s=48000:c=5.1'" -t 8 -c:v libx264 \
            -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=25 -c:a aac \
            -aac_pns 0 bed51.tmp.mp4
        mv bed51.tmp.mp4 bed51.mp4
    fi
    if [[ ! -s spatial.mp4 || ! -s transport8.mp4 ]]; then
        ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc='1.5*$tone':s=48000:d=8" \
            -c:a pcm_s16le source.wav
        "$tools/vek-spatial" simulate-array --device tz1 --source 0,0 source.wav array.wav
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x96:rate=25" -t 8 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -x264-params keyint=25:bframes=2 \
            picture.mp4
        "$tools/make-spac-clip" array.wav spatial.tmp.mp4 --device tz1 --video picture.mp4
        python3 - spatial.tmp.mp4 transport8.mp4 <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"spcC") + 4  # the configuration: blockLength u16, u8, timeSlots u16, bands u16
assert at > 4 and data.find(b"spcC", at) < 0, "one spcC box"
bands = data[at + 5] << 8 | data[at + 6]
zero = bytearray(data)
for b in range(bands):  # each band: frequency, diffuse gain, direct gain
    zero[at + 7 + 12 * b + 4:at + 7 + 12 * b + 12] = bytes(8)
open(sys.argv[2], "wb").write(zero)
PY
        mv spatial.tmp.mp4 spatial.mp4
    fi
    for clip in bed51 spatial transport8; do
        play_random_seeks "$clip" || continue
        echo "$clip:"
        python3 - "$clip.seeks.s16" "$clip.seeks.log" <<'PY' || fail=1
import array, math, sys
RATE = 48000
SLICE = RATE // 50  # 20 ms: 50 Hz bins, tones 200 Hz apart stand clear of each other
SECONDS = 8
left = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
log = open(sys.argv[2]).read().splitlines()
seeks = [(int(l.split()[1]), int(l.split()[2]) // 4) for l in log if l.startswith('seek ')]
hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (SLICE - 1)) for i in range(SLICE)]
coef = [2 * math.cos(2 * math.pi * (400 + 200 * s) / RATE) for s in range(SECONDS)]
def powers(seg):
    out = []
    for c in coef:
        q1 = q2 = 0.0
        for h, v in zip(hann, seg):
            q1, q2 = c * q1 - q2 + h * v, q1
        out.append(q1 * q1 + q2 * q2 - c * q1 * q2)
    return out
def rms(seg): return math.sqrt(sum(v * v for v in seg) / max(1, len(seg)))
slices = [left[k:k + SLICE] for k in range(0, len(left) - SLICE + 1, SLICE)]
levels = [rms(s) for s in slices]
loud = sorted(r for r in levels if r > 0)
floor = 0.05 * loud[int(len(loud) * 0.9)] if loud else 1.0
class Slice:
    """A 20 ms slice: silent, or the tone that dominates it and the seconds within 3 dB of it
    (two seconds where one runs into the next; a start or a renderer settling puts sidebands
    on the seconds beside a tone, further down). Partial when sound fills only part of it (a
    start, an end, a gap): its spectrum is smeared over the neighbouring tones, and it is not
    judged."""
    def __init__(self, n):
        self.silent = levels[n] < floor
        if self.silent: return
        q = [rms(slices[n][k:k + SLICE // 4]) for k in range(0, SLICE, SLICE // 4)]
        self.partial = min(q) < 0.3 * max(q)
        p = powers(slices[n])
        top = max(p)
        self.dominant = p.index(top)
        self.seconds = frozenset(s for s in range(SECONDS) if p[s] >= top / 2)
    def text(self):
        if self.silent: return '.'
        if self.partial: return '~'
        return str(self.dominant) if len(self.seconds) == 1 else '*'
fail = 0
ends = [m for _, m in seeks] + [len(left)]
for n, (target, mark) in enumerate(seeks):
    seq = [Slice(k) for k in range(mark // SLICE + 1, ends[n + 1] // SLICE)]
    before = [Slice(k) for k in range(max(0, mark // SLICE - 10), mark // SLICE)]
    heard = [s.dominant for s in before if not s.silent and not s.partial]
    old = heard[-1] if heard else None
    targets = {target // 1000, (target + 45) // 1000}
    # What the output held plays out first (the old position, maybe into its next second),
    # then silence, or the new sound at once.
    held = set() if old is None else {old, old + 1} - targets
    k = 0
    while k < len(seq) and not seq[k].silent and (seq[k].partial or seq[k].seconds <= held):
        k += 1
    while k < len(seq) and (seq[k].silent or seq[k].partial):
        k += 1
    shown = ''.join(s.text() for s in seq[:k + 10])
    if k == len(seq):
        print('  seek %5d from second %s: %s (no new sound before the next seek)'
              % (target, old, shown))
        continue
    problems = []
    # The first whole slice of the new sound holds the target's second and nothing else; from
    # there the seconds run on in order (the one before may ring on in a renderer's
    # reverberation as the next begins).
    if not seq[k].seconds <= targets:
        problems.append('the first sound after the seek holds second(s) %s'
                        % sorted(seq[k].seconds - targets))
    previous = seq[k].dominant
    for s in seq[k + 1:]:
        if s.silent or s.partial or problems:
            continue
        if s.dominant not in (previous, previous + 1) or \
                not s.seconds <= {previous - 1, previous, previous + 1}:
            problems.append('second(s) %s follow second %s' % (sorted(s.seconds), previous))
        previous = s.dominant
    print('  seek %5d from second %s: %s %s' % (target, old, shown, '; '.join(problems)))
    if problems:
        fail = 1
sys.exit(fail)
PY
    done
    exit $fail
fi

if [[ $mode == trims ]]; then
    # Clips trimmed at their start without re-encoding (mp4_damage.py trim=FROM:MS), from 10 s of
    # the seconds' tone with two B-frames and a key frame every second: both tracks' edits, or
    # the sound's alone, start FROM ms into their media (after the sound's priming) and last to
    # the media's end. Played as fast as the disk driver goes, the written sound must be what
    # ffmpeg decodes from the edit, every frame in order from its first: not the part cut away
    # (one trim further than a second, one within it, one the sound's alone).
    make_clip trim-src 48000 2 bframes=2:keyint=25 "0.4+0.15" 10
    damage=$here/../../tests/mp4_damage.py
    for run in "both 1500" "both 900" "sound 1500" "both 5200"; do
        set -- $run
        name=trim-$1-$2
        if [[ ! -s $name.mp4 || ! -s $name.s16 ]]; then
            edit=trim=$2:$((10000 - $2))
            if [[ $1 == both ]]; then
                python3 "$damage" trim-src.mp4 "$name.video.mp4" "$edit"
            else
                cp trim-src.mp4 "$name.video.mp4"
            fi
            python3 "$damage" "$name.video.mp4" "$name.mp4" "$edit" soun
            ffmpeg -nostdin -loglevel error -y -i "$name.mp4" -map 0:a -f s16le "$name.s16"
        fi
        rm -f "$name.out.s16"
        SDL_DISKAUDIODELAY=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$name.out.s16 \
            timeout -s KILL 120 "$play" "$name.mp4" > "$name.log" 2>/dev/null || {
            echo "FAIL $name: vek-play ended with $?"
            fail=1
            continue
        }
        echo -n "$name: "
        sound_matches "$name.out.s16" "$name.s16" 2 48000 || fail=1
    done
    # In real time, opened and after a seek to the start while playing: every picture with its
    # sound (the 1.5 s trim played 1.5 s of sound ahead of its picture).
    for seek in "" 0; do
        name=trim-both-1500.av${seek:+.seek$seek}
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null timeout -s KILL 120 "$play" \
            trim-both-1500.mp4 --av-log ${seek:+--seek $seek} > "$name.log" 2>/dev/null || {
            echo "FAIL $name: vek-play ended with $?"
            fail=1
            continue
        }
        av_in_step "$name" "$name.log" 0 4000 || fail=1
    done
    exit $fail
fi

if [[ $mode == gaps ]]; then
    make_clip gap-src 48000 2 bframes=2:keyint=25 "0.4+0.15" 8
    damage=$here/../../tests/mp4_damage.py
    [[ -s gap.mp4 ]] || python3 "$damage" gap-src.mp4 gap.mp4 chunk_past_end=75:99
    # In real time: the disk driver writes at the pace of a device, so the written sound keeps
    # the time the player gave the gap.
    rm -f gap.out.s16
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=gap.out.s16 timeout -s KILL 120 "$play" gap.mp4 \
        --av-log > gap.log 2>/dev/null || {
        echo "FAIL gap: vek-play ended with $?"
        exit 1
    }
    echo -n "gap: "
    python3 - gap.out.s16 gap-src.s16 gap.mp4 "$(dirname "$damage")" <<'PY' || fail=1
import array, sys
sys.path.insert(0, sys.argv[4])
import mp4_damage
out = array.array('h', open(sys.argv[1], 'rb').read())
ref = array.array('h', open(sys.argv[2], 'rb').read())
data = bytearray(open(sys.argv[3], 'rb').read())
TOL = 512
UNIT = 1024
RATE = 48000
# The sound samples whose bytes lie past the end; sample i is the reference's frames from
# (i - 1) * UNIT on (sample 0 is the encoder's priming, which the edit cuts).
for chain in mp4_damage.find(data, 0, len(data), [b'moov', b'trak']):
    track = mp4_damage.Track(data, chain)
    if track.handler() == b'soun':
        ranges = mp4_damage.sample_ranges(track)
lost = [i for i, (at, size) in enumerate(ranges) if at + size > len(data)]
gap_from, gap_to = (lost[0] - 1) * UNIT, lost[-1] * UNIT
# The written frames that are not the device's silence, with their places in the file.
frames = [(k // 2, out[k], out[k + 1]) for k in range(0, len(out) - 1, 2) if out[k] or out[k + 1]]
def same(j, i): return all(abs(frames[j][1 + c] - ref[2 * i + c]) <= TOL for c in range(2))
j = 0
for i in range(gap_from):  # every frame before the gap, in order
    if j >= len(frames) or not same(j, i):
        print('FAIL the sound before the gap departs from the track at %.4f s' % (i / RATE))
        sys.exit(1)
    j += 1
last_before = frames[j - 1][0]
# The decoder starts afresh after the gap: its first frame there is built from nothing. The sound
# after it is found 10 ms before a step of its tone, so that no other period of the tone can
# pass for it.
after = -(-(gap_to + 2 * UNIT) // RATE) * RATE - RATE // 100
while j + 960 <= len(frames) and not all(same(j + d, after + d) for d in range(960)):
    j += 1
if j + 960 > len(frames):
    print('FAIL no sound after the gap (%.3f s to %.3f s)' % (gap_from / RATE, gap_to / RATE))
    sys.exit(1)
first_after = frames[j][0]
for i in range(after, len(ref) // 2):
    if j >= len(frames) or not same(j, i):
        print('FAIL the sound after the gap departs from the track at %.4f s' % (i / RATE))
        sys.exit(1)
    j += 1
# Between the two, the written sound lasts at least as long as the track: the gap took its time
# (the device's own silences can only add to it), and the sound after it was not moved up.
written, track = first_after - last_before, after - (gap_from - 1)
print('sound to %.3f s and from %.3f s to the end as the track has it; %.3f s written between, '
      '%.3f s in the track' % (gap_from / RATE, after / RATE, written / RATE, track / RATE))
if written < track:
    print('FAIL the sound after the gap came %.1f ms early' % ((track - written) * 1000.0 / RATE))
    sys.exit(1)
PY
    av_in_step gap.av gap.log 4500 2000 || fail=1
    # The loss is said when it is heard: after a seek into the gap, not after one just past it,
    # whose pre-roll alone reads lost samples.
    for run in "3500 said" "4100 unsaid"; do
        set -- $run
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null timeout -s KILL 120 "$play" gap.mp4 \
            --seek "$1" --seconds 2 > "gap.seek$1.log" 2>/dev/null || {
            echo "FAIL gap.seek$1: vek-play ended with $?"
            fail=1
            continue
        }
        if grep -q '^error 101' "gap.seek$1.log"; then said=said; else said=unsaid; fi
        echo "gap.seek$1: the loss is $said"
        [[ $said == "$2" ]] || { echo "FAIL the loss should be $2 after a seek to $1 ms"; fail=1; }
    done
    exit $fail
fi

if [[ $mode == damaged ]]; then
    make_clip plain 48000 2 bframes=2:keyint=25 0.5 6.5
    if [[ ! -s spatial.mp4 ]]; then
        ffmpeg -nostdin -v error -y -f lavfi \
            -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=6.5:seed=3" \
            -c:a pcm_s16le source.wav
        "$tools/vek-spatial" simulate-array --device tz1 --source 70,0 source.wav array.wav
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=256x128:rate=25" -t 6.5 \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p picture.mp4
        "$tools/make-spac-clip" array.wav spatial.tmp.mp4 --video picture.mp4
        mv spatial.tmp.mp4 spatial.mp4
    fi
    for clip in plain spatial; do
        for damage in stts stsz; do
            python3 "$here/../../tests/mp4_damage.py" "$clip.mp4" "$clip-$damage.mp4" "$damage"
        done
    done
    # The seek lands at 3.25 s of 6.5, past the 36 samples (0.77 s) that the stsz damage leaves
    # of the sound, and past all of the sound that the stts damage leaves.
    pictures() {  # clip -> pictures shown, and whether the file reached its end
        # The time limit only ends a run that would never end; it is ten times the intact
        # clip's own run (measured first) and more.
        SDL_AUDIODRIVER=dummy "$play" "$1.mp4" --seek 3253 --framecrc --seconds "$limit" \
            2>/dev/null > "$1.framecrc.log" || true
        echo "$(grep -c '^frame ' "$1.framecrc.log" || true)" \
            "$(grep -c '^state 5$' "$1.framecrc.log" || true)"
    }
    for clip in plain spatial; do
        limit=600
        start=$(date +%s)
        read -r intact intact_end < <(pictures "$clip")
        limit=$(( ($(date +%s) - start + 1) * 10 + 20 ))
        if [[ $intact_end -ne 1 || $intact -lt 50 ]]; then
            echo "FAIL $clip: the intact clip showed $intact pictures (end reached: $intact_end)"
            fail=1
            continue
        fi
        for damage in stts stsz; do
            read -r shown ended < <(pictures "$clip-$damage")
            echo "$clip-$damage: $shown pictures (intact: $intact), end reached: $ended"
            # A loaded machine may pass over a late picture now and then; a frozen picture
            # shows two.
            if [[ $((shown * 10)) -lt $((intact * 9)) || $ended -ne 1 ]]; then
                echo "FAIL $clip-$damage: the picture did not play on after the seek"
                fail=1
            fi
        done
    done
    exit $fail
fi

if [[ $mode == oversized ]]; then
    if [[ ! -s av.mp4 ]]; then
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=128x64:rate=30" \
            -f lavfi -i "sine=f=440:r=48000" -t 6.5 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p \
            -c:a aac -ac 2 av.tmp.mp4
        mv av.tmp.mp4 av.mp4
    fi
    for mib in 20 100; do
        python3 "$here/../../tests/mp4_damage.py" av.mp4 "huge$mib.mp4" "huge_sound=$mib"
    done
    # Address space is mostly reserved, not used: the C library reserves 64 MiB for each
    # thread's heap and each thread's stack is the stack limit (8 MiB), over some thirty threads
    # (2.5 GB for the intact clip). With two heaps and 2 MiB stacks the intact clip peaks near
    # 540 MB; the cap leaves it 260 MB, less than the pile of 20 MiB samples read whole (2.1 GB
    # before the bound) or three of 100 MiB.
    cap_kb=$((800 * 1024))
    play_capped() {  # clip -> its log
        (
            ulimit -v "$cap_kb"
            ulimit -s 2048
            MALLOC_ARENA_MAX=2 SDL_AUDIODRIVER=dummy timeout -s KILL 120 "$play" "$1.mp4" \
                --framecrc > "$1.log" 2> "$1.err"
        ) || echo "vek-play ended with $?" >> "$1.log"
    }
    play_capped av
    grep '^frame ' av.log > av.frames || true
    if [[ $(wc -l < av.frames) -ne 195 ]] || ! grep -q '^state 5$' av.log || grep -q '^error' av.log
    then
        echo "FAIL the intact clip does not play to its end under the cap:"
        cat av.log
        exit 1
    fi
    for mib in 20 100; do
        play_capped "huge$mib"
        grep '^frame ' "huge$mib.log" > "huge$mib.frames" || true
        echo "huge$mib: $(wc -l < "huge$mib.frames") pictures (intact: 195)," \
            "$(grep -c '^error 101$' "huge$mib.log" || true) loss report(s)"
        if ! cmp -s av.frames "huge$mib.frames" || ! grep -q '^state 5$' "huge$mib.log"; then
            echo "FAIL huge$mib: the pictures differ from the intact clip's or did not end"
            tail -5 "huge$mib.log"
            fail=1
        fi
        if [[ $(grep -c '^error 101$' "huge$mib.log" || true) -ne 1 ]]; then
            echo "FAIL huge$mib: the lost sound is not said once (101)"
            fail=1
        fi
    done
    exit $fail
fi

echo "unknown mode $mode"
exit 2
