#!/usr/bin/env bash
# vek-play on pictures as cameras code them, clips made here with ffmpeg:
# - a track that states a narrower size than its stream codes (864 x 480 coded, no cropping in
#   the stream, 854 or the odd 853 stated in the track header and sample entry): every frame's
#   sum equals ffmpeg's of the same file, which crops the encoder's padding to the track's size;
# - a 10-bit clip (High 10) is refused as it opens: no picture, no pause, error 301, and so are
#   8-bit clips of 4:4:4 and 4:2:2 chroma (what libx264 writes from RGB pictures by default);
# - a clip that turns 10-bit halfway (its new parameter sets in band) fails there with 301
#   instead of dropping the 10-bit pictures and ending as if played;
# - clips as other muxers write them play every picture as ffmpeg decodes it: an unused 14-bit
#   parameter set listed first, a B-pyramid whose parameter set states no reorder depth (only
#   the composition offsets show it), and a sample entry of size 0 under a smaller track header.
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

for chroma in 444 422; do
    clip=$work/yuv$chroma.mp4
    if [[ ! -s $clip ]]; then
        ff -f lavfi -i "testsrc2=size=320x160:rate=25" -frames:v 25 -c:v libx264 \
            -pix_fmt yuv${chroma}p -preset veryfast "$work/yuv$chroma.tmp.mp4"
        mv "$work/yuv$chroma.tmp.mp4" "$clip"
    fi
    out=$("$play" "$clip" --framecrc 2>&1 || true)
    check "4:${chroma:1:1}:${chroma:2:1} clip: refused as it opens" "state 0 state 3 error 301 state 6 frames 0" \
        "$(grep -E '^(state|error) ' <<< "$out" | tr '\n' ' ')frames $(grep -c '^frame ' <<< "$out" || true)"
    grep -q "4:${chroma:1:1}:${chroma:2:1} chroma" <<< "$out" ||
        { echo "FAIL 4:${chroma:1:1}:${chroma:2:1} clip: no reason logged"; fail=1; }
done

if [[ ! -s $work/joined.mp4 ]]; then
    for bits in 8 10; do
        fmt=yuv420p; [[ $bits == 10 ]] && fmt=yuv420p10le
        ff -f lavfi -i "testsrc2=size=320x160:rate=25" -frames:v 25 -c:v libx264 -pix_fmt $fmt \
            -preset veryfast -bf 0 -f h264 "$work/joined$bits.h264"
    done
    cat "$work/joined8.h264" "$work/joined10.h264" > "$work/joined.h264"
    ff -r 25 -i "$work/joined.h264" -c copy "$work/joined.tmp.mp4"
    mv "$work/joined.tmp.mp4" "$work/joined.mp4"
fi
out=$("$play" "$work/joined.mp4" --framecrc 2>&1 || true)
check "clip turning 10-bit: fails with 301, no end of file" "error 301 state 6" \
    "$(grep -E '^(state 5|error .*|state 6)$' <<< "$out" | tr '\n' ' ' | sed 's/ $//')"
grep -q "10 bits a sample" <<< "$out" || { echo "FAIL clip turning 10-bit: no reason logged"; fail=1; }

# Every picture, each sum equal to ffmpeg's of the same file.
same_sums() {  # name clip
    local want got
    want=$(ffmpeg -nostdin -loglevel error -i "$2" -pix_fmt nv12 -f framecrc - |
        grep '^0,' | awk -F', *' '{print $6}' | tr '\n' ' ')
    # A refusal is a failure of the check, not of the script.
    got=$("$play" "$2" --framecrc 2>&1 | grep '^frame ' | awk '{print $3}' | tr '\n' ' ' || true)
    check "$1: $(wc -w <<< "$want") frame sums equal ffmpeg's" "$want" "$got"
}
edit=$here/../../../platform/h264_decoder/tests/h264_clip_edit.py
if [[ ! -s $work/pyramid.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=320x160:rate=30" -frames:v 31 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=3:b-pyramid=normal:keyint=60 "$work/pyramid.tmp.mp4"
    mv "$work/pyramid.tmp.mp4" "$work/pyramid.mp4"
fi
for change in spare_sps14 no_reorder entry_size0=305x145; do
    clip=$work/${change%%=*}.mp4
    [[ -s $clip ]] || python3 "$edit" "$work/pyramid.mp4" "$clip" "$change"
    same_sums "$change" "$clip"
done

# A trim that starts between key frames (`ffmpeg -ss 1.5 -c copy` keeps the key frame at 1.0 s
# and the pictures after it, its edit starting at 1.5 s) and B-frames without an edit list
# (the first picture at 80 ms): on a stepped clock (--fast) every picture is ffmpeg's, from its
# first on, at the open and again after a seek to 0 (the pictures after the seek's).
if [[ ! -s $work/gop1s.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=160x96:rate=25" -frames:v 100 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=3:keyint=25 "$work/gop1s.tmp.mp4"
    mv "$work/gop1s.tmp.mp4" "$work/gop1s.mp4"
fi
[[ -s $work/trim1500.mp4 ]] || ff -ss 1.5 -i "$work/gop1s.mp4" -c copy "$work/trim1500.mp4"
[[ -s $work/noeditlist.mp4 ]] || ff -i "$work/gop1s.mp4" -c copy -use_editlist 0 "$work/noeditlist.mp4"
# A long group of pictures trimmed far from its key frame: the 69 pictures before the edit's
# start, more than the decoder's frame threads hold at once, are decoded only. They all carried
# the edit's first time, and one of them came out as the first picture shown.
if [[ ! -s $work/gop4s.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=640x320:rate=30" -frames:v 90 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=3:keyint=120 "$work/gop4s.tmp.mp4"
    mv "$work/gop4s.tmp.mp4" "$work/gop4s.mp4"
fi
[[ -s $work/trim2300.mp4 ]] || ff -ss 2.3 -i "$work/gop4s.mp4" -c copy "$work/trim2300.mp4"
for name in trim1500 noeditlist trim2300; do
    clip=$work/$name.mp4
    want=$(ffmpeg -nostdin -loglevel error -i "$clip" -pix_fmt nv12 -f framecrc - |
        grep '^0,' | awk -F', *' '{print $6}' | tr '\n' ' ')
    count=$(wc -w <<< "$want")
    got=$("$play" "$clip" --fast --framecrc 2>&1 | grep '^frame ' | awk '{print $3}' | tr '\n' ' ' || true)
    check "$name: $count frame sums equal ffmpeg's from its first" "$want" "$got"
    got=$("$play" "$clip" --fast --framecrc --seek 0 2>&1 | grep '^frame ' | awk '{print $3}' |
        tail -n "$count" | tr '\n' ' ' || true)
    check "$name: after a seek to 0, $count frame sums equal ffmpeg's" "$want" "$got"
done
exit $fail
