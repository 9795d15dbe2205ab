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
#   damaged  Seeks into damaged audio sample tables (an stts entry with count 0, an stsz entry of
#            2^31) of a plain H.264 + AAC clip and of a spatial-audio clip: the picture must play
#            on to the end as it does on the intact clip (pictures counted with --framecrc, at
#            least nine in ten of the intact clip's).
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

fail=0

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
        python3 - "$name.out.s16" "$1.s16" "$3" "$2" <<'PY' || fail=1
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
    done
    exit $fail
fi

if [[ $mode == seeks ]]; then
    make_clip gop1 48000 2 bframes=0:keyint=25 0.5 8
    make_clip bframes 48000 2 bframes=3:keyint=25 0.5 8
    for clip in gop1 bframes; do
        rm -f "$clip.seeks.s16"
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$clip.seeks.s16 timeout -s KILL 120 "$play" \
            "$clip.mp4" --random-seeks 10 --seed 3 --dwell-ms 500 900 > "$clip.seeks.log" \
            2>/dev/null || {
            echo "FAIL $clip: vek-play ended with $?"
            fail=1
            continue
        }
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

echo "unknown mode $mode"
exit 2
