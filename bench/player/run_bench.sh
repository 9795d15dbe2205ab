#!/usr/bin/env bash
# The player against ffmpeg on one 3840 x 1920 H.264 clip: vek-play --fast plays it as fast as
# decoding, the copy into the pixel-unpack buffers and the texture upload allow (the views are
# not drawn: Mesa's software rasteriser would time itself, not the player); ffmpeg decodes the
# same file to nothing with the same number of decoder threads. Prints both rates and the
# player's share of ffmpeg's (the target is at least 0.9). The best of RUNS runs counts.
#   run_bench.sh VEK_PLAY [WORK_DIR] [RUNS]
set -euo pipefail
play=$1
work=${2:-${TMPDIR:-/tmp}/vek-player-bench}
runs=${3:-3}
mkdir -p "$work"
frames=150
clip=$work/uhd_3840x1920.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=3840x1920:rate=30" \
        -frames:v $frames -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip"
fi
# The player's decoder uses one thread per core, at most 16.
cores=$(nproc)
threads=$(( cores < 16 ? cores : 16 ))

best_player=0
best_ffmpeg=0
for ((i = 0; i < runs; i++)); do
    p=$("$play" "$clip" --fast | awk '/^fps /{print $2}')
    # rtime covers the whole run including opening the file, which the player's figure does
    # not; the clip is long enough for that to stay small.
    r=$(ffmpeg -nostdin -benchmark -threads "$threads" -i "$clip" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1)
    f=$(awk -v n=$frames -v t="$r" 'BEGIN{printf "%.2f", n / t}')
    best_player=$(awk -v a="$best_player" -v b="$p" 'BEGIN{print (b > a) ? b : a}')
    best_ffmpeg=$(awk -v a="$best_ffmpeg" -v b="$f" 'BEGIN{print (b > a) ? b : a}')
    echo "run $i: player $p fps, ffmpeg $f fps"
done
ratio=$(awk -v p="$best_player" -v f="$best_ffmpeg" 'BEGIN{printf "%.3f", p / f}')
echo "threads $threads"
echo "player fps $best_player"
echo "ffmpeg fps $best_ffmpeg"
echo "ratio $ratio"
