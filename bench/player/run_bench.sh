#!/usr/bin/env bash
# The player against ffmpeg, whole processes on both sides, set-up counted on both sides.
#
# Decode to textures, on a 3840 x 1920 and a 1920 x 960 H.264 clip of 900 frames:
#   ours: vek-play FILE --fast (opens the file, decodes every picture and uploads it into the
#         textures; the views are not drawn), which must report all 900 pictures uploaded;
#   peer: ffmpeg -threads T -i FILE -f null - (decodes every picture to nothing).
# Start-up on the 3840 x 1920 clip: vek-play FILE --fast --frames 1 (process start, OpenGL
# context, player, load, first picture in the textures) against ffmpeg -threads T -i FILE
# -frames:v 1 -f null -.
# Peak memory: ru_maxrss of the same decode-to-textures runs (target on the 3840 x 1920 clip;
# the 1920 x 960 figure is reported without one).
# T is the player decoder's thread count: one thread per core, at most 16 (8 on an 8-core
# machine). Wall time (the work is spread over threads on both sides), ROUNDS interleaved rounds
# (at least 5), the median of the per-round ratio ours / ffmpeg with its range.
# Targets: decode to textures at most 1.15, start-up at most 1.5, peak memory at most 1.5.
# Exit status 1 when a target is missed or vek-play passes over a picture.
#   run_bench.sh VEK_PLAY [WORK_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
play=$1
work=${2:-${TMPDIR:-/tmp}/vek-player-bench}
rounds=${3:-5}
frames=900
mkdir -p "$work"
cores=$(nproc)
threads=$((cores < 16 ? cores : 16))

clip() {  # size -> path of a 30 fps clip of $frames frames, made once
    local path=$work/clip_$1.mp4
    if [[ ! -s $path ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$1:rate=30" \
            -frames:v $frames -c:v libx264 -preset veryfast -pix_fmt yuv420p "$path.part.mp4"
        mv "$path.part.mp4" "$path"
    fi
    echo "$path"
}

echo "threads $threads, $rounds rounds, wall time, whole processes" >&2
status=0
for size in 3840x1920 1920x960; do
    file=$(clip $size)
    memory_target=()
    [[ $size == 3840x1920 ]] && memory_target=(--memory-max 1.5)
    python3 "$here/race_player.py" --what "h264-textures-$size" --max 1.15 \
        --memory-what "peak-memory-mib-$size" "${memory_target[@]}" --frames $frames "$rounds" \
        "$play $file --fast" "ffmpeg -nostdin -loglevel error -threads $threads -i $file -f null -" ||
        status=1
done
file=$(clip 3840x1920)
python3 "$here/race_player.py" --what "startup-3840x1920" --max 1.5 --frames 1 "$rounds" \
    "$play $file --fast --frames 1" \
    "ffmpeg -nostdin -loglevel error -threads $threads -i $file -frames:v 1 -f null -" || status=1
exit $status
