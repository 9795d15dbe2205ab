#!/bin/bash
# The gain control's output limiter against FFmpeg's alimiter on the same 60 s of loud stereo
# (pink noise peaking near 2, so both have work), in the same run. Whole processes on both
# sides, one thread each, same work: read the float WAV, limit to full scale, write a float WAV.
# alimiter runs with its automatic output level off, like ours.
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when ours is slower (median per-round CPU-time ratio ours/alimiter above 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(bench_tool "$build" limiter_bench)
bash "$common/make_noise_wav.sh" "$work/loud.wav" 2 "$seconds" 2.0 stereo
echo "limiter, $seconds s of stereo at 48 kHz"
"$bench" "$work/loud.wav" "$work/probe.wav" 2>&1 | sed 's/^/  ours in-process: /'
python3 "$common/race.py" --what limiter-stereo --seconds "$seconds" "$rounds" alimiter \
  "ours=$bench $work/loud.wav $work/ours.wav" \
  "alimiter=ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i $work/loud.wav -af alimiter=limit=1:level=0 -c:a pcm_f32le $work/theirs.wav"
