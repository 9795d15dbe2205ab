#!/usr/bin/env bash
# vek-play on pictures as cameras code them, clips made here with ffmpeg:
# - a track that states a narrower size than its stream codes (864 x 480 coded, no cropping in
#   the stream, 854 or the odd 853 stated in the track header and sample entry): every frame's
#   sum equals ffmpeg's of the same file, which crops the encoder's padding to the track's size;
# - a 10-bit clip (High 10) is refused as it opens: no picture, no pause, error 301.
#   vek_play_picture_test.sh VEK_PLAY WORK_DIR
set -euo pipefail
play=$1
work=$2
here=$(dirname "${BASH_SOURCE[0]}")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$here/check.sh"
mkdir -p "$work"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# Grey with a magenta band in the 10 padding columns: a picture that keeps them differs at once.
if [[ ! -s $work/pad864.mp4 ]]; then
    ff -f lavfi -i "color=gray:size=864x480:rate=30,drawbox=x=854:y=0:w=10:h=480:color=magenta:t=fill" \
        -frames:v 10 -c:v libx264 -pix_fmt yuv420p -preset veryfast -g 30 -bf 0 "$work/pad864.tmp.mp4"
    mv "$work/pad864.tmp.mp4" "$work/pad864.mp4"
fi
for width in 854 853; do
    clip=$work/pad$width.mp4
    [[ -s $clip ]] || python3 "$here/../../tests/mp4_damage.py" "$work/pad864.mp4" "$clip" "width=$width"
    want=$(ffmpeg -nostdin -loglevel error -i "$clip" -pix_fmt nv12 -f framecrc - |
        grep '^0,' | awk -F', *' '{print $6}' | tr '\n' ' ')
    got=$("$play" "$clip" --framecrc | grep '^frame ' | awk '{print $3}' | tr '\n' ' ')
    check "stated width $width: frame sums equal ffmpeg's" "$want" "$got"
done

if [[ ! -s $work/tenbit.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=320x160:rate=25" -frames:v 25 -c:v libx264 \
        -pix_fmt yuv420p10le -profile:v high10 -preset veryfast "$work/tenbit.tmp.mp4"
    mv "$work/tenbit.tmp.mp4" "$work/tenbit.mp4"
fi
out=$("$play" "$work/tenbit.mp4" --framecrc 2>&1 || true)
check "10-bit clip: refused as it opens" "state 0 state 3 error 301 state 6 frames 0" \
    "$(grep -E '^(state|error) ' <<< "$out" | tr '\n' ' ')frames $(grep -c '^frame ' <<< "$out" || true)"
grep -q "more than 8 bits" <<< "$out" || { echo "FAIL 10-bit clip: no reason logged"; fail=1; }
exit $fail
