#!/usr/bin/env bash
# A damaged side track costs only itself. Two 2 s clips made here, a plain one (H.264 + AAC) and
# a spatial-audio one (make-spac-clip: H.264, AAC transport and its direction-metadata track),
# each with one track damaged by mp4_damage.py:
#   sound track without samples, with timescale 0, or with an stts count past its box: the
#     picture plays to the clip's end without sound, and no error is reported;
#   spatial metadata track damaged the same ways: error 300 (spatial sound unusable), and both
#     the picture and the transport, played as plain sound, go on to the end;
#   video track with timescale 0: the file is still refused (error 300, then stopped).
# Sound goes to SDL's dummy driver, which plays in real time; the time limit, thirty times the
# clip, only ends a run that never ends.
#   vek_play_side_tracks_test.sh VEK_PLAY SPATIAL_TOOL_DIR WORK_DIR
set -euo pipefail
play=$1
tools=$2
dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
damage_tool=$here/../../tests/mp4_damage.py
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$here/check.sh"
mkdir -p "$dir"
cd "$dir"

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
if [[ ! -s plain.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=160x96:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t 2 -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=25 \
        -ac 2 -c:a aac plain.tmp.mp4
    mv plain.tmp.mp4 plain.mp4
fi
if [[ ! -s spatial.mp4 ]]; then
    ff -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=2:seed=3" \
        -c:a pcm_s16le source.wav
    "$tools/vek-spatial" simulate-array --device tz1 --source 70,0 source.wav array.wav
    ff -f lavfi -i "testsrc2=size=160x96:rate=25" -t 2 -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p picture.mp4
    "$tools/make-spac-clip" array.wav spatial.tmp.mp4 --video picture.mp4
    mv spatial.tmp.mp4 spatial.mp4
fi
for damage in no_samples timescale0 stts_past_box; do
    python3 "$damage_tool" plain.mp4 "plain-sound-$damage.mp4" "$damage"
    python3 "$damage_tool" spatial.mp4 "spatial-meta-$damage.mp4" "$damage" meta
done
python3 "$damage_tool" plain.mp4 plain-video-timescale0.mp4 timescale0 vide

states() { grep -E '^(state|error) ' | tr '\n' ' ' | sed 's/ $//'; }
played="state 0 state 3 state 4 state 2 state 5"
# name, file, the states expected, whether sound is heard
run() {
    local name=$1 file=$2 want=$3 sound=$4
    local out
    out=$("$play" "$file" --av-log --seconds 60 2>&1) || true
    check "$name: states" "$want" "$(states <<< "$out")"
    [[ $want == *"state 5" ]] || return 0
    # The picture goes on to the clip's last one (1960 ms); a loaded machine may pass over a
    # late picture, never all of the last tenth.
    local last heard
    last=$(awk '/^av /{if ($2 > p) p = $2} END{print p + 0}' <<< "$out")
    [[ $last -ge 1800 ]] || { echo "FAIL $name: the last picture shown was at $last ms"; fail=1; }
    heard=$(awk '/^av /{if ($3 > q) q = $3} END{print q + 0}' <<< "$out")
    if [[ $sound == yes && $heard -lt 1500 ]]; then
        echo "FAIL $name: sound only reached $heard ms"
        fail=1
    fi
    echo "     $name: last picture $last ms, sound to $heard ms"
}

run "plain" plain.mp4 "$played" yes
run "spatial" spatial.mp4 "$played" yes
for damage in no_samples timescale0 stts_past_box; do
    run "plain, sound $damage" "plain-sound-$damage.mp4" "$played" no
    run "spatial, metadata $damage" "spatial-meta-$damage.mp4" \
        "state 0 error 300 state 3 state 4 state 2 state 5" yes
done
run "plain, video timescale0" plain-video-timescale0.mp4 "state 0 error 300 state 6" no
exit $fail
