#!/usr/bin/env bash
# vek-play end to end: the states of a plain file and of one with sound in order, every frame's
# sum equal to ffmpeg's, a seek once playing, refused files, --fast's frame count, and SIGTERM and
# SIGINT ending a run. Sound goes to SDL's dummy driver.
#   vek_play_test.sh VEK_PLAY FIXTURE_DIR
set -euo pipefail
play=$1
dir=$2
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
states() { grep -E '^(state|error) ' | tr '\n' ' ' | sed 's/ $//'; }

out=$("$play" "$dir/noaudio.mp4")
check "plain file states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"

out=$("$play" "$dir/withaudio.mp4")
check "file with sound: states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"

# Sound at 44.1 kHz sets the output up again at that rate (under the sanitizers this run also
# shows that nothing the output opened is left behind).
set +e
out=$("$play" "$dir/withaudio44k.mp4")
rc=$?
set -e
check "file with 44.1 kHz sound: states" "state 0 state 3 state 4 state 2 state 5 rc=0" \
    "$(states <<< "$out") rc=$rc"

for clip in bframes noaudio withaudio; do
    out=$("$play" "$dir/$clip.mp4" --framecrc)
    got=$(grep '^frame ' <<< "$out" | awk '{print $3}' | tr '\n' ' ')
    want=$(grep '^0,' "$dir/$clip.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
    check "$clip frame sums equal ffmpeg's" "$want" "$got"
    # Presentation times in milliseconds, ascending, as ffmpeg's stream times say.
    got=$(grep '^frame ' <<< "$out" | awk '{print $2}' | tr '\n' ' ')
    want=$(grep '^0,' "$dir/$clip.framecrc" | awk -F', *' '{print $3 * 40}' | tr '\n' ' ')
    check "$clip frame times" "$want" "$got"
done

# Stepped, a clip with sound: after the resume the player's clock waits for the sound output to
# start, in real time, and the output's start report may set its timer back after a picture was
# shown. The tool's clock stands or creeps on to the next picture meanwhile; it held for a late
# decoder instead, up to its limit (2 s lost before the second picture in most runs). No hold may
# reach the limit; a few rounds, as the order of the output's reports varies from run to run.
for round in 1 2 3 4 5; do
    out=$("$play" "$dir/withaudio.mp4" --framecrc 2>&1)
    check "withaudio --framecrc round $round: no hold reached its limit" "" \
        "$({ grep 'hold limit' <<< "$out" || true; })"
done

# Samples in start-code form in an avc1 track play bframes.mp4's pictures, as ffmpeg decodes
# them; samples that hold no picture are refused as the file opens, not once played.
out=$("$play" "$dir/startcodes.mp4" --framecrc)
got=$(grep '^frame ' <<< "$out" | awk '{print $3}' | tr '\n' ' ')
want=$(grep '^0,' "$dir/bframes.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
check "start codes in avc1: frame sums equal ffmpeg's" "$want" "$got"
# An empty avcC, the parameter sets in band and the samples in start-code form: every picture
# ffmpeg decodes (the file opened black and failed once played, as if it were no H.264).
out=$("$play" "$dir/inband.mp4" --framecrc 2>&1 || true)
got=$({ grep '^frame ' <<< "$out" || true; } | awk '{print $3}' | tr '\n' ' ')
want=$(grep '^0,' "$dir/inband.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
check "parameter sets in band, empty avcC: frame sums equal ffmpeg's" "$want" "$got"
check "parameter sets in band, empty avcC: states" "state 0 state 3 state 4 state 2 state 5" \
    "$(states <<< "$out")"
# A first sample that holds no picture (a delimiter, one and SEI, a NAL unit of length 0), then
# the stream: every picture ffmpeg decodes (error 301 as the file opened).
for kind in aud aud_sei empty; do
    out=$("$play" "$dir/lead_$kind.mp4" --framecrc 2>&1 || true)
    got=$({ grep '^frame ' <<< "$out" || true; } | awk '{print $3}' | tr '\n' ' ')
    want=$(grep '^0,' "$dir/lead_$kind.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
    check "first sample without a picture ($kind): frame sums equal ffmpeg's" "$want" "$got"
    check "first sample without a picture ($kind): states" \
        "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"
done
out=$("$play" "$dir/sampleaud.mp4" 2>&1)
check "samples without pictures: states" "state 0 state 3 error 301 state 6" "$(states <<< "$out")"
grep -q "the video is damaged" <<< "$out" || { echo "FAIL sampleaud: no reason logged"; fail=1; }

# A sample of more than 10 MiB (an 11 MiB filler unit in front of the first key frame, or of a
# picture between key frames) plays like any other: every picture as ffmpeg decodes it, then the
# end. Such a sample was refused, and the clip failed (301) or stood playing without an end.
for large in filler0 filler15; do
    out=$("$play" "$dir/bframes_$large.mp4" --framecrc 2>&1)
    got=$(grep '^frame ' <<< "$out" | awk '{print $3}' | tr '\n' ' ')
    want=$(grep '^0,' "$dir/bframes.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
    check "$large: frame sums equal ffmpeg's" "$want" "$got"
    check "$large: states" "state 0 state 3 state 4 state 2 state 5" "$(states <<< "$out")"
done
# A sample larger than any level allows is refused unread: the pictures before it play, each as
# ffmpeg decodes it, and the clip stops paused saying the file cannot be read there (101), not
# as if the track had ended there.
out=$("$play" "$dir/bframes_huge15.mp4" --framecrc 2>&1)
check "huge sample: states" "state 0 state 3 state 4 state 2 error 101 state 4" \
    "$(states <<< "$out")"
grep -q "video sample 15 cannot be read" <<< "$out" || { echo "FAIL huge sample: not said"; fail=1; }
shown=$(grep -c '^frame ' <<< "$out" || true)
(( shown >= 10 )) || { echo "FAIL huge sample: $shown pictures before it"; fail=1; }
while read -r _ ms sum; do
    ref=$(awk -F', *' -v ms="$ms" '/^0,/ && $3 * 40 == ms {print $6}' "$dir/bframes.framecrc")
    check "huge sample: picture at $ms ms" "$ref" "$sum"
done < <(grep '^frame ' <<< "$out")

# 50 pictures of 8 bits, then 10-bit ones: every 8-bit picture is shown, then the file fails.
out=$("$play" "$dir/joined.mp4" --framecrc 2>&1)
check "8-bit then 10-bit: pictures and states" \
    "50 state 0 state 3 state 4 state 2 error 301 state 6" \
    "$(grep -c '^frame ' <<< "$out") $(states <<< "$out")"

out=$("$play" "$dir/noaudio.mp4" --seek 1000 --framecrc)
check "seek states" "state 0 state 3 state 4 state 2 state 3 state 2 state 5" "$(states <<< "$out")"
first_after=$(awk '/^state 3/{n++} n==2 && /^frame /{print $2; exit}' <<< "$out")
check "first frame after the seek" "1000" "$first_after"

set +e
out=$("$play" "$dir/qtbrand.mp4")
set -e
check "no accepted brand" "state 0 error 300 state 6" "$(states <<< "$out")"

set +e
out=$("$play" "$dir/clip.txt" 2>&1)
rc=$?
set -e
check "refused name" "error 402 rc=1" "$(states <<< "$out") rc=$rc"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A FIFO named like a clip: refused at once, where opening it would wait for a writer for ever.
# The bound only catches that wait: the player's start-up alone (OpenGL, sound) took up to 18 s
# on a loaded machine.
mkfifo "$work/fifo.mp4"
set +e
out=$(timeout -s KILL 90 "$play" "$work/fifo.mp4" 2>&1)
rc=$?
set -e
check "FIFO refused" "error 400 rc=1" "$(states <<< "$out") rc=$rc"
grep -q "not a regular file" <<< "$out" || { echo "FAIL FIFO: no reason logged"; fail=1; }

# --fast uploads every picture and ends with "fps <x> frames <n>", n being the track's sample
# count. The 1920 x 960 clip decodes slowly enough that the stepped clock often finds the next
# picture not ready yet, which is where a clock that ran on would pass pictures over.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x960:rate=25" -frames:v 50 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/large.mp4"
for clip in "$dir/noaudio.mp4" "$dir/bframes.mp4" "$work/large.mp4"; do
    samples=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 \
        "$clip")
    for round in 1 2; do
        last=$("$play" "$clip" --fast | tail -1)
        got=$(sed -nE 's/^fps [0-9]+\.[0-9]+ frames ([0-9]+)$/\1/p' <<< "$last")
        check "$(basename "$clip") --fast round $round: every picture uploaded" \
            "frames $samples" "frames $got"
    done
done

# --frames N ends a --fast run after N pictures; without --fast it is refused.
last=$("$play" "$dir/noaudio.mp4" --fast --frames 3 | tail -1)
check "--fast --frames 3" "frames 3" "$(sed -nE 's/^fps [0-9.]+ (frames [0-9]+)$/\1/p' <<< "$last")"
set +e
"$play" "$dir/noaudio.mp4" --frames 3 > /dev/null 2>&1
rc=$?
set -e
check "--frames without --fast refused" "rc=2" "rc=$rc"

# SIGTERM and SIGINT stop a run that would last a minute: the tool tears down and says so.
for signal in TERM INT; do
    "$play" "$dir/noaudio.mp4" --seconds 60 > "$work/out" 2> "$work/err" &
    pid=$!
    for _ in $(seq 1 100); do grep -q '^state 2' "$work/out" && break; sleep 0.1; done
    kill -$signal $pid
    set +e
    for _ in $(seq 1 50); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
    kill -KILL $pid 2> /dev/null
    wait $pid
    rc=$?
    set -e
    want=143; [[ $signal == INT ]] && want=130
    check "SIG$signal ends the run" "rc=$want" "rc=$rc"
done
exit $fail
