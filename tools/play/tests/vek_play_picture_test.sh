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
#   the composition offsets show it), and a sample entry of size 0 under a smaller track header;
# - samples as other writers store them play every picture as ffmpeg decodes the same file, and
#   end (run with --fast): zero padding after the units, sets in band that a stale configuration
#   must not override, SEI in front of the sets, a second sample entry (also one byte for byte
#   the first behind a stale configuration), two clips joined; and a stream whose new 10-bit or
#   4:4:4 sets come after the slices of the sample before its IDR picture shows the pictures
#   before it and fails there with 301;
# - after a seek, the pictures a play from the start shows there (run with --fast --seek): a
#   stale configuration's clip sought beyond what was read, and two clips joined into one sample
#   entry, the second bringing sets of the same ids in band, sought back into the first.
#   vek_play_picture_test.sh VEK_PLAY WORK_DIR
set -euo pipefail
play=$1
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# Samples as writers store them, each an edit of h264_clip_edit.py on a clip of 195 pictures
# (128 x 64, 30 fps, a key frame every 30, two B-frames; no sound, so that --fast runs at the
# decoder's pace).
cd "$work"
source "$here/memory_clips.sh"
if [[ ! -s stored_src.mp4 ]]; then
    ff -f lavfi -i "testsrc2=size=128x64:rate=30" -frames:v 195 -c:v libx264 -g 30 -bf 2 \
        -pix_fmt yuv420p stored_src.tmp.mp4
    mv stored_src.tmp.mp4 stored_src.mp4
fi
stored_clip() {  # name edit...: name.mp4, each edit on the result of the one before
    clip_source=stored_src.mp4 make_clip "$1" "$edit" "${@:2}"
}
stored_run() {  # name
    framecrc "$1"
    "$play" "$1.mp4" --fast --framecrc > "$1.out" 2>&1 || true
}
stored() {  # name edit...: every picture, each sum ffmpeg's, then the end
    local name=$1
    shift
    stored_clip "$name" "$@"
    stored_run "$name"
    check "$name: $(grep -c '^0,' "$name.framecrc") frame sums equal ffmpeg's" \
        "$(frame_sums "$name")" "$(run_sums "$name.out")"
    check "$name: states" "state 0 state 3 state 4 state 2 state 5" "$(run_states "$name.out")"
}
# Zero padding after the last unit holds no unit (libavcodec reads none from fewer than four
# bytes, and a copy in start-code form drops longer padding): three bytes were refused once, and
# with 2-byte lengths the first group was lost.
stored tail3 tail=all:000000
# Five bytes of it: ffmpeg, reading a length field of 0, shows no picture of such a sample; a
# copy in start-code form drops the padding and shows every picture of the untouched clip.
stored_clip tail5 tail=all:0000000000
"$play" tail5.mp4 --fast --framecrc > tail5.out 2>&1 || true
framecrc stored_src
check "tail5: the untouched clip's 195 frame sums" "$(frame_sums stored_src)" "$(run_sums tail5.out)"
stored short_tail length_size=2 tail=0:000000
# The right sets in band in sample 0 and a stale picture parameter set in the avcC (CAVLC where
# the slices are CABAC): the entry's sets went back in front of every later key frame.
stored stale_pps sets=0:before cavlc_pps
# Start-code form, every key frame's sets behind a user-data SEI of 262,134 bytes or behind 352
# small SEI units: the SEI crowded the sets out, and the stream was refused.
stored sei_sets sets=keys:before userdata=keys:262134 annexb=inband
stored seis_sets sets=keys:before userdata=keys:40x352 annexb=inband
# A 10-bit sequence parameter set alone in front of a non-IDR slice: no picture parameter set
# takes it, and the pictures stay 8-bit to the end.
stored sps10_alone sets=50:before:10:sps annexb
# A second sample entry from sample 90 on, of 2-byte lengths.
stored second_entry second_entry=90:2
# The same behind the stale configuration above, the second entry byte for byte the first: the
# stream's own sets stay in force (the decoder takes an entry equal to the one it took last as
# no change; ffmpeg hands libavcodec the stale sets again there and shows 94 of the pictures).
clip_source=stale_pps.mp4 make_clip stale_entry "$edit" second_entry=90:4
"$play" stale_entry.mp4 --fast --framecrc > stale_entry.out 2>&1 || true
framecrc stored_src
check "stale_entry: the untouched clip's 195 frame sums" "$(frame_sums stored_src)" \
    "$(run_sums stale_entry.out)"
check "stale_entry: states" "state 0 state 3 state 4 state 2 state 5" "$(run_states stale_entry.out)"
# A seek shows what a play from the start shows there. The stale clip sought to its key frame at
# 3 s (sample 90, beyond what the decoder read as the file opened) goes on with the right sets
# of its first sample, not with its entry's.
last_sums() {  # file count: the sums of the last `count` "frame" lines
    { grep '^frame ' "$1" || true; } | awk '{print $3}' | tail -n "$2" | tr '\n' ' '
}
"$play" stale_pps.mp4 --fast --framecrc --seek 3000 > stale_seek.out 2>&1 || true
check "stale_pps sought to 3 s: the 105 frame sums from there equal ffmpeg's" \
    "$(frame_sums stale_pps | cut -d' ' -f91-)" "$(last_sums stale_seek.out 105)"
# Two clips joined into one sample entry, as some editors join them: the entry holds the first
# part's sets (128 x 64, 10 pictures, no sets in its samples), the second part (160 x 96, 2 s)
# brings sets of the same ids in band at its key frames. Opening the file decodes into the
# second part (15 pictures fill the decoder); a seek back to 0 then showed the first part with
# the second part's sets, broken. After the seek every picture is its part's own.
if [[ ! -s sets_parts.mp4 ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=128x64:rate=30" -frames:v 10 \
        -c:v libx264 -bf 0 -g 30 -pix_fmt yuv420p sets_a.mp4
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x96:rate=30" -t 2 -c:v libx264 \
        -pix_fmt yuv420p -x264-params repeat-headers=1 sets_b.mp4
    framecrc sets_a
    framecrc sets_b
    printf "file sets_a.mp4\nfile sets_b.mp4\n" > sets_parts.txt
    # Not converted: the first part's samples keep no sets of their own.
    ffmpeg -nostdin -v error -y -auto_convert 0 -f concat -safe 0 -i sets_parts.txt -c copy \
        sets_parts.tmp.mp4
    mv sets_parts.tmp.mp4 sets_parts.mp4
fi
"$play" sets_parts.mp4 --fast --framecrc --seek 0 > sets_parts.out 2>&1 || true
check "joined sets sought back to 0: the 70 frame sums after the seek equal each part's" \
    "$(frame_sums sets_a)$(frame_sums sets_b)" "$(last_sums sets_parts.out 70)"
# Two libx264 clips of different sizes with the same set ids, joined with -c copy (their sets in
# band at every key frame), the second part's first sets moved into a one-tick sample before its
# key frame: every picture is the part's own (ffmpeg scales the second part's to the first
# size, so its own framecrc is no reference here).
if [[ ! -s joined_parts.mp4 ]]; then
    for part in "a 128x64" "b 160x96"; do
        set -- $part
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:rate=30" -frames:v 60 \
            -c:v libx264 -g 30 -bf 2 -pix_fmt yuv420p -bsf:v dump_extra "part_$1.mp4"
        framecrc "part_$1"
    done
    printf "file part_a.mp4\nfile part_b.mp4\n" > parts.txt
    ffmpeg -nostdin -v error -y -f concat -safe 0 -i parts.txt -c copy joined_src.mp4
    python3 "$edit" joined_src.mp4 joined_parts.tmp.mp4 split_sets=60
    mv joined_parts.tmp.mp4 joined_parts.mp4
fi
"$play" joined_parts.mp4 --fast --framecrc > joined_parts.out 2>&1 || true
check "joined parts: 120 frame sums equal each part's" \
    "$(frame_sums part_a)$(frame_sums part_b)" "$(run_sums joined_parts.out)"
check "joined parts: states" "state 0 state 3 state 4 state 2 state 5" \
    "$(run_states joined_parts.out)"
# Start-code form, the sample before the IDR picture at 60 followed by its sets rewritten to 10
# bits a sample or 4:4:4 chroma: the 60 pictures before it, then 301 with the reason (ffmpeg
# shows the later pictures in the new form), where the pictures stopped and the clip ended as
# if played.
for form in "10:10 bits a sample" "444:4:4:4 chroma"; do
    name=late${form%%:*}
    stored_clip "$name" "sets=59:after:${form%%:*}" annexb
    stored_run "$name"
    check "$name: the 60 frame sums before the change equal ffmpeg's" \
        "$(frame_sums "$name" | cut -d' ' -f1-60) " "$(run_sums "$name.out")"
    check "$name: fails with 301" "state 0 state 3 state 4 state 2 error 301 state 6" \
        "$(run_states "$name.out")"
    grep -q "have ${form#*:}" "$name.out" || { echo "FAIL $name: no reason logged"; fail=1; }
done
exit $fail
