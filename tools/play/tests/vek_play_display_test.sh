#!/usr/bin/env bash
# vek-play on clips whose decoding-time deltas are not their pictures' intervals on screen, made
# here with ffmpeg: every picture is shown, and its sum equals ffmpeg's, stepped (--framecrc) and
# as fast as it decodes (--fast's count).
# - groups4: 2 s at 30 fps with three B-pictures, its decoding times rewritten into groups of four
#   (three deltas of a hundredth of a frame, then the rest of the four frames' time) and its
#   composition offsets raised so that every picture keeps its time, as a phone's slow-motion
#   recording writes them;
# - vfr: pictures 33 to 100 ms apart with three B-pictures, each delta one frame of 1/30 s.
#   vek_play_display_test.sh VEK_PLAY WORK_DIR
set -euo pipefail
play=$1
work=$2
here=$(dirname "${BASH_SOURCE[0]}")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$here/check.sh"
mkdir -p "$work"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
make() {  # name ffmpeg-args...
    local name=$1
    shift
    [[ -s $work/$name.mp4 ]] && return
    ff -f lavfi -i "testsrc2=size=320x160:rate=30" "$@" -c:v libx264 -bf 3 -g 60 -pix_fmt yuv420p \
        -preset veryfast "$work/$name.tmp.mp4"
    mv "$work/$name.tmp.mp4" "$work/$name.mp4"
}
# "pts sum" per picture of ffmpeg's decoding.
reference() { ffmpeg -nostdin -loglevel error -i "$1" -pix_fmt nv12 -f framecrc - | grep '^0,' |
    awk -F', *' '{print $3, $6}'; }

make source -t 2
if [[ ! -s $work/groups4.mp4 ]]; then
    python3 "$here/../../tests/mp4_damage.py" "$work/source.mp4" "$work/groups4.tmp.mp4" stts_groups4
    mv "$work/groups4.tmp.mp4" "$work/groups4.mp4"
fi
check "groups4: ffmpeg shows the source's pictures at their times" \
    "$(reference "$work/source.mp4" | tr '\n' ' ')" "$(reference "$work/groups4.mp4" | tr '\n' ' ')"
make vfr -t 3 -vf "select='not(mod(n\,3))+not(mod(n\,5))+not(mod(n\,7))'" -fps_mode vfr

for clip in groups4 vfr; do
    want=$(reference "$work/$clip.mp4" | awk '{print $2}' | tr '\n' ' ')
    got=$("$play" "$work/$clip.mp4" --framecrc | awk '/^frame /{print $3}' | tr '\n' ' ')
    check "$clip: every picture, its sum equal to ffmpeg's" "$want" "$got"
    # As fast as the decoder goes, the clock is stepped from picture to picture as well.
    frames=$("$play" "$work/$clip.mp4" --fast | awk '/^fps /{print $4}')
    check "$clip: --fast counts every picture" "$(wc -w <<< "$want")" "$frames"
done
exit $fail
