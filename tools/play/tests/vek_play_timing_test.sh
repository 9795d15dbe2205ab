#!/usr/bin/env bash
# Track timing on the clips of make_playback_fixtures.sh (timing_src.mp4 and the files made from
# it): a video track that starts 500 ms after its sound is shown with its sound, from 500 ms to
# its own end; a sound track that starts 500 ms after its video is silent until then and plays
# with its pictures; a seek to a clip's length shows its last picture; damaged video timing (an
# edit past the track's media, an stts delta of 0, pairs of pictures at one decoding time) plays
# every picture of the source with its sound, and a seek in it lands; damaged composition offsets
# (hours away, or all pictures at one moment) play the pictures in order to the clip's end with
# its sound; timing that cannot be mended is refused with its reason, not played as an empty
# file. Sound goes to SDL's dummy driver, which plays in real time.
#   vek_play_timing_test.sh VEK_PLAY FIXTURE_DIR
set -euo pipefail
play=$1
dir=$2
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
states() { grep -E '^(state|error) ' | tr '\n' ' ' | sed 's/ $//'; }

# Picture against sound (av_judge.py): the median of picture minus sound over the frames shown
# with sound, leaving out those a loaded machine drew after the picture side stalled (a plain
# median moved with the load, to -157 ms on a correct clip). One frame at 25 fps plus the output
# period: more than this apart is a clip out of step. A clock started at the first picture put
# every picture 500 ms ahead.
bound_ms=60
judge=$(dirname "${BASH_SOURCE[0]}")/av_judge.py
in_step() {  # name log [av_judge.py options]
    local name=$1 log=$2
    shift 2
    python3 "$judge" "$log" "$name" --bound $bound_ms "$@" || fail=1
}

# The source's pictures: their sums in order, and their times (its time base is 1/25 s).
sums=$(grep '^0,' "$dir/timing_src.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
shifted() {  # milliseconds added to every picture time of the source
    grep '^0,' "$dir/timing_src.framecrc" | awk -F', *' -v ms="$1" '{print $3 * 40 + ms}' |
        tr '\n' ' '
}
times=$(shifted 0)

# The late video's pictures on the timeline: every one of the source, 500 ms on. Stepped, the
# clock goes from picture to picture, so that none is passed over: in real time a busy machine
# drew its first frame only after the first picture's 40 ms were over, and showed the second.
out=$("$play" "$dir/late_video.mp4" --framecrc)
check "late video: states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"
check "late video: every picture" "$sums" "$(awk '/^frame /{print $3}' <<< "$out" | tr '\n' ' ')"
check "late video: picture times" "$(shifted 500)" \
    "$(awk '/^frame /{print $2}' <<< "$out" | tr '\n' ' ')"

# In real time, with the sound: each picture with its sound, and the last one shown at its
# place however late the machine draws (a drained stream's last picture is never passed over).
out=$("$play" "$dir/late_video.mp4" --av-log)
check "late video: played to the end" "state 5" "$(states <<< "$out" | grep -o 'state 5$')"
last=$(awk '/^av /{p=$2} END{print p}' <<< "$out")
check "late video: last picture on the timeline" "2460" "$last"
in_step "late video: every picture with its sound" <(echo "$out")

# The late sound waits for its time: the first picture judged with sound is the one whose time
# holds the sound's start or a later one (its empty edit lasts 478 ms, so the sound starts within
# the picture at 440 ms); played at once, it stood under the first picture, and every picture came
# half a second after its sound (none came back to it).
out=$("$play" "$dir/late_audio.mp4" --av-log)
check "late audio: states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"
in_step "late audio: every picture with its sound" <(echo "$out") --first-from 440

# A seek to the clip's length (2000 ms; a host's slider at its end) shows the last picture, at
# 1960 ms, without an error: it was refused as if the file were cut short.
out=$("$play" "$dir/timing_src.mp4" --seek 2000 --framecrc 2>&1)
check "seek to the length: states" "state 0 state 3 state 4 state 2 state 3 state 2 state 5" \
    "$(states <<< "$out")"
landed=$(awk '/^state 3/{n++} n==2 && /^frame /{print $2; exit}' <<< "$out")
check "seek to the length: the last picture" "1960" "$landed"

# Every picture of the source, in its order (the sums), for the damaged files. The far edit is
# passed over, so the pictures keep the source's reordering offset of two frames (80 ms), as
# ffmpeg -ignore_editlist shows them; the deltas of 0 get the source's own 40 ms, and so do the
# pairs at one decoding time.
late_times=$(shifted 80)
for clip in far_edit zero_delta stts_pairs; do
    out=$("$play" "$dir/$clip.mp4" --framecrc)
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"
    check "$clip: every picture" "$sums" "$(awk '/^frame /{print $3}' <<< "$out" | tr '\n' ' ')"
    want=$times
    [[ $clip == far_edit ]] && want=$late_times
    check "$clip: picture times" "$want" "$(awk '/^frame /{print $2}' <<< "$out" | tr '\n' ' ')"

    # In real time: the sound plays under the pictures to the end of the clip.
    out=$("$play" "$dir/$clip.mp4" --av-log)
    check "$clip: played to the end" "state 5" "$(states <<< "$out" | grep -o 'state 5$')"
    in_step "$clip: every picture with its sound" <(echo "$out")
    heard=$(awk '/^av /{if ($3 > q) q = $3} END{print q + 0}' <<< "$out")
    [[ $heard -ge 1500 ]] || { echo "FAIL $clip: sound only reached $heard ms"; fail=1; }

    # A seek lands on its picture.
    out=$("$play" "$dir/$clip.mp4" --seek 1000 --framecrc)
    check "$clip: seek states" "state 0 state 3 state 4 state 2 state 3 state 2 state 5" \
        "$(states <<< "$out")"
    landed=$(awk '/^state 3/{n++} n==2 && /^frame /{print $2; exit}' <<< "$out")
    [[ -n $landed && $landed -ge 1000 && $landed -le 1080 ]] ||
        { echo "FAIL $clip: seek to 1000 ms landed at '$landed'"; fail=1; }
done

# Composition offsets 10^9 or 2^31 units early, 2^31-1 late, or putting every picture at one
# moment: the reader ignores them and each picture is shown at its decoding time. In real time
# the clip ends with its sound, its pictures within it: the time limit, thirty times the clip,
# only ends a run that waits for a picture hours away. The clip's edit (two frames, made for the
# offsets) then puts the first pictures before its start, where they share one time and one of
# them is passed over (ffmpeg, which shows the 2^31-1 file so, drops two and shows 47); stepped,
# all the others come in the source's order.
for clip in ctts_far ctts_min ctts_max ctts_cancel; do
    out=$("$play" "$dir/$clip.mp4" --av-log --seconds 60)
    check "$clip: played to the end" "state 0 state 3 state 4 state 2 state 5" \
        "$(states <<< "$out")"
    heard=$(awk '/^av /{if ($3 > q) q = $3} END{print q + 0}' <<< "$out")
    [[ $heard -ge 1500 ]] || { echo "FAIL $clip: sound only reached $heard ms"; fail=1; }
    last=$(awk '/^av /{if ($2 > p) p = $2} END{print p + 0}' <<< "$out")
    [[ $last -le 2000 ]] || { echo "FAIL $clip: a picture at $last ms, past the clip"; fail=1; }
    [[ $(states <<< "$out") == *"state 5" ]] || continue  # stepped, it would wait for ever

    out=$("$play" "$dir/$clip.mp4" --framecrc)
    shown=$(awk '/^frame /{print $3}' <<< "$out" | tr '\n' ' ')
    python3 -c '
import sys
name, source, shown = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
it = iter(source)
in_order = all(s in it for s in shown)
ok = in_order and len(shown) >= len(source) - 2
print(("ok   " if ok else "FAIL ") + "%s: %d of %d pictures, %s" %
      (name, len(shown), len(source), "in order" if in_order else "out of order"))
sys.exit(0 if ok else 1)' "$clip" "$sums" "$shown" || fail=1
done

# The stepped mode the picture checks use (--fast) on sound whose edits present 1 ms of it, start
# it 1 s late for 2 s, or 500 ms late (late_audio): the run ends soon, every picture equal to
# ffmpeg's (once a late sound had joined, every picture fell due after the tool's virtual time
# and waited out its hold).
# Measured against the same run of the source on this machine now: the hold took a second or
# two of wall clock a picture whatever the load (55 s for these 2 s), the source takes a few.
want=$(grep '^0,' "$dir/timing_src.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
started=$(date +%s%N)
"$play" "$dir/timing_src.mp4" --fast --framecrc > /dev/null 2>&1 || true
source_ms=$((($(date +%s%N) - started) / 1000000))
for clip in sound_edit1ms sound_edit_late late_audio; do
    started=$(date +%s%N)
    set +e
    out=$(timeout 300 "$play" "$dir/$clip.mp4" --fast --framecrc 2>&1)
    set -e
    took_ms=$((($(date +%s%N) - started) / 1000000))
    check "$clip --fast: ends" "state 5" "$(grep -E '^state 5$' <<< "$out" || true)"
    check "$clip --fast: every frame sum equals ffmpeg's" "$want" \
        "$(grep '^frame ' <<< "$out" | awk '{print $3}' | tr '\n' ' ')"
    if ((took_ms > 3 * source_ms + 10000)); then
        echo "FAIL $clip --fast: took $took_ms ms, the source $source_ms ms"
        fail=1
    else
        echo "ok   $clip --fast: $took_ms ms, the source $source_ms ms"
    fi
done

# Every picture at one moment and no length to share out: refused, with the reason logged.
set +e
out=$("$play" "$dir/zero_delta_nolength.mp4" 2>&1)
set -e
check "timing that cannot be played: refused" "state 0 error 300 state 6" "$(states <<< "$out")"
grep -q "cannot be played" <<< "$out" || { echo "FAIL no reason logged"; fail=1; }
exit $fail
