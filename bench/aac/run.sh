#!/usr/bin/env bash
# Decoding speed of our AAC-LC decoder against FFmpeg's on the same 10-minute ADTS files made by
# FFmpeg's encoder: 5.1 at 384 kb/s and stereo at 192 kb/s. Whole processes, one thread each
# (ffmpeg -threads 1), same work and output: decode every frame to 16-bit interleaved PCM and
# write it to /dev/null (vek-aacdec IN /dev/null; ffmpeg -f s16le /dev/null). Compared on CPU
# time (user + system) of single-threaded work; race.py runs 11 interleaved rounds (ROUNDS, no
# fewer) after a warm-up of each. For the record, the decoding alone (race.py --net: each side's
# time on the first second of the file taken off, so that start-up counts on neither side), and
# ffmpeg raced with its null muxer (-f null: no conversion to 16 bits, nothing written), which is
# less work than ours.
# Then the general inverse MDCT against the fixed-size kernels (aac_mdct_bench, 9 interleaved
# repetitions, median).
#   bench/aac/run.sh [BUILD_DIR [ROUNDS]]
# Targets (median per-round ratio ours/ffmpeg): 5.1 at most 1.0, stereo at most 1.0. Exit status
# 1 when one is missed. The files are made once in BUILD_DIR/aac.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
common=$(cd "$(dirname "${BASH_SOURCE[0]}")/../common" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/bench}
source "$common/rounds.sh"
rounds=$(race_rounds "${2:-}")
work=$build/aac
mkdir -p "$work"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON -DVEK_BUILD_VIEWER=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vek-aacdec aac_mdct_bench >/dev/null
decoder=$(bench_tool "$build" vek-aacdec)

# Chords, a slow sweep and a little noise: every long-window tool and some short windows.
tone() {  # tone SEED BASE: one channel's expression
  echo "0.2*sin(2*PI*$2*t)+0.1*sin(2*PI*($(($2 * 2))+20*t)*t)+0.05*(random($1)-0.5)"
}
stereo=$work/stereo_10min.aac
if [[ ! -f $stereo ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i \
    "aevalsrc=$(tone 0 262)|$(tone 1 282):s=48000:d=600:c=stereo" -c:a aac -b:a 192k "$stereo"
fi
surround=$work/surround51_10min.aac
if [[ ! -f $surround ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i \
    "aevalsrc=$(tone 0 262)|$(tone 1 282)|$(tone 2 330)|0.3*sin(2*PI*55*t)|$(tone 3 392)|$(tone 4 440):s=48000:d=600:c=5.1" \
    -c:a aac -b:a 384k "$surround"
fi

status=0
for clip in "$surround" "$stereo"; do
  case $clip in
    "$surround") what=aac-5.1-384k ;;
    *) what=aac-stereo-192k ;;
  esac
  echo "$what: 10 min at 48 kHz, one thread each"
  python3 "$common/race.py" --what "$what" --seconds 600 "$rounds" ffmpeg \
    "ours=$decoder $clip /dev/null" \
    "ffmpeg=ffmpeg -nostdin -v error -y -threads 1 -i $clip -f s16le /dev/null" || status=1
done
echo "for the record: the decoding alone, 599 s (start-up on neither side)"
for clip in "$surround" "$stereo"; do
  what=aac-5.1-384k-decoding-alone
  [[ $clip == "$stereo" ]] && what=aac-stereo-192k-decoding-alone
  short=${clip%.aac}_1s.aac
  [[ -f $short ]] || ffmpeg -nostdin -v error -y -i "$clip" -t 1 -c copy "$short"
  ffmpeg_s16="ffmpeg -nostdin -v error -y -threads 1 -i"
  python3 "$common/race.py" --what "$what" --seconds 599 --max ours:none "$rounds" ffmpeg \
    "ours=$decoder $clip /dev/null" --net "ours=$decoder $short /dev/null" \
    "ffmpeg=$ffmpeg_s16 $clip -f s16le /dev/null" --net "ffmpeg=$ffmpeg_s16 $short -f s16le /dev/null" ||
    status=1
done
echo "for the record: ffmpeg -f null (decoded to planar float, nothing converted or written)"
for clip in "$surround" "$stereo"; do
  what=aac-5.1-384k-vs-null
  [[ $clip == "$stereo" ]] && what=aac-stereo-192k-vs-null
  python3 "$common/race.py" --what "$what" --seconds 600 --max ours:none "$rounds" ffmpeg-null \
    "ours=$decoder $clip /dev/null" \
    "ffmpeg-null=ffmpeg -nostdin -v error -threads 1 -i $clip -f null -" || status=1
done

mdct=$(bench_tool "$build" aac_mdct_bench)
"$mdct" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true
exit $status
