#!/usr/bin/env bash
# The player against ffmpeg, whole processes on both sides, set-up counted on both sides.
#
# Decode to textures, on 3840 x 1920 and 1920 x 960 H.264 clips of 900 frames and a 7680 x 3840
# one of 300:
#   ours: vek-play FILE --fast (opens the file, decodes every picture and uploads it into the
#         textures; the views are not drawn), which must report every picture uploaded;
#   peers, in the same rounds: ffmpeg -i FILE -f null - (decodes every picture to nothing) with
#         ffmpeg's default thread count ("default"), and with -threads T ("same-threads"), T
#         being the frame threads our decoder runs for that clip on these cores (vek-play prints
#         them as "decoder-threads T"; the script prints them).
# Start-up on the 3840 x 1920 clip: vek-play FILE --fast --frames 1 (process start, OpenGL
# context, player, load, first picture in the textures) against ffmpeg -i FILE -frames:v 1
# -f null -, the same two ways.
# Peak memory: ru_maxrss of the same decode-to-textures runs (target on the 3840 x 1920 clip;
# the others are reported without one).
# Both sides run on the cores the caller allows (taskset -c ... run_bench.sh), and count them
# from that affinity. Wall time (the work is spread over threads on both sides; CPU times are
# printed for the record), ROUNDS interleaved rounds (11, no fewer), the median of the per-round
# ratio ours / ffmpeg with its range, and the ratio of the medians.
# A key frame larger than one read of the reader: an 8192 x 4096 clip of 30 frames whose first
# picture is noise (its key frame some 30 MB, legal for H.264 level 6.x), the rest black; every
# picture must reach the textures, and the time to the first one and the peak memory are
# reported against ffmpeg's, without targets.
# Targets: decode to textures at most 1.10, start-up at most 1.2, peak memory at most 1.5.
# Exit status 1 when a target is missed or vek-play passes over a picture.
#   run_bench.sh VEK_PLAY [WORK_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../common/rounds.sh"
play=$1
work=${2:-${TMPDIR:-/tmp}/vek-player-bench}
rounds=$(race_rounds "${3:-}")
mkdir -p "$work"

clip() {  # size frames -> path of a 30 fps clip, made once
    local path=$work/clip_$1_$2.mp4
    if [[ ! -s $path ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$1:rate=30" \
            -frames:v "$2" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$path.part.mp4"
        mv "$path.part.mp4" "$path"
    fi
    echo "$path"
}

decoder_threads() {  # file -> the frame threads our decoder runs for it here
    local threads
    threads=$("$play" "$1" --fast --frames 1 | sed -n 's/^decoder-threads \([0-9]\+\)$/\1/p')
    if [[ -z $threads ]]; then
        echo "run_bench.sh: vek-play printed no decoder-threads line" >&2
        exit 1
    fi
    echo "$threads"
}

ffmpeg_null="ffmpeg -nostdin -loglevel error"
echo "cores $(taskset -pc $$ | sed 's/.*: //') ($(nproc)), $rounds rounds, wall time," \
    "whole processes, load $(cut -d' ' -f1 /proc/loadavg)" >&2
status=0
for clip_size in 3840x1920:900 1920x960:900 7680x3840:300; do
    size=${clip_size%:*}
    frames=${clip_size#*:}
    file=$(clip "$size" "$frames")
    threads=$(decoder_threads "$file")
    echo "$size: our decoder runs $threads frame threads; ffmpeg gets -threads $threads" \
        "(same-threads) and its default (default)" >&2
    memory_target=()
    [[ $size == 3840x1920 ]] && memory_target=(--memory-max 1.5)
    python3 "$here/race_player.py" --what "h264-textures-$size" --max 1.10 \
        --memory-what "peak-memory-mib-$size" "${memory_target[@]}" --frames "$frames" "$rounds" \
        "$play $file --fast" \
        "same-threads=$ffmpeg_null -threads $threads -i $file -f null -" \
        "default=$ffmpeg_null -i $file -f null -" || status=1
done
big=$work/bigkey_8192x4096_30.mp4
if [[ ! -s $big ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "nullsrc=s=8192x4096:r=30:d=1,format=yuv420p,noise=alls=100:allf=t:enable='eq(n\,0)'" \
        -c:v libx264 -preset ultrafast -crf 24 -g 300 -pix_fmt yuv420p "$big.part.mp4"
    mv "$big.part.mp4" "$big"
fi
threads=$(decoder_threads "$big")
python3 "$here/race_player.py" --what "h264-textures-8192x4096-bigkey" \
    --memory-what "peak-memory-mib-8192x4096-bigkey" --frames 30 "$rounds" "$play $big --fast" \
    "same-threads=$ffmpeg_null -threads $threads -i $big -f null -" \
    "default=$ffmpeg_null -i $big -f null -" || status=1
python3 "$here/race_player.py" --what "startup-8192x4096-bigkey" --frames 1 "$rounds" \
    "$play $big --fast --frames 1" \
    "same-threads=$ffmpeg_null -threads $threads -i $big -frames:v 1 -f null -" \
    "default=$ffmpeg_null -i $big -frames:v 1 -f null -" || status=1
file=$(clip 3840x1920 900)
threads=$(decoder_threads "$file")
python3 "$here/race_player.py" --what "startup-3840x1920" --max 1.2 --frames 1 "$rounds" \
    "$play $file --fast --frames 1" \
    "same-threads=$ffmpeg_null -threads $threads -i $file -frames:v 1 -f null -" \
    "default=$ffmpeg_null -i $file -frames:v 1 -f null -" || status=1
exit $status
