#!/bin/bash
# Headphone rendering of 60 s of eight transport channels with direction metadata, in the same
# run: our low-complexity synthesis (kind 12) and the full-engine synthesis (kind 9), against
# FFmpeg's sofalizer rendering the same eight-channel signal (as a 7.1 bed) with the same SOFA
# file. Whole processes on all sides, one thread each, same work: stream the eight-channel float
# WAV in, set up (our FFT plans and tables, sofalizer's SOFA loading), render, stream a stereo
# float WAV out; both kinds get the same metadata (spac_lc_bench.cpp). Ours runs at 48 kHz,
# sofalizer at the SOFA file's rate on a copy resampled before the race. Compared on CPU time
# (user + system) of single-threaded work, 11 interleaved rounds after a warm-up of each.
# Set-up counts on no side (sofalizer's SOFA loading costs several times our tables and plans):
# every round also runs each command on a one-second signal and takes that time off its time on
# the whole (race.py --net).
# Then the two kinds' own work, from the same kind of interleaved rounds: the CPU time inside
# their render loops (metadata in, blocks processed), file work and set-up left out on both.
# Then the mobile capture analysis (kind 11) of a three-microphone "marlo10" file on its own:
# its real-time factor.
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when kind 12 is slower than sofalizer or less than three times as fast as kind 9
# (median per-round CPU-time ratios ours/sofalizer above 1, kind 12/kind 9 above 0.333, whole
# processes or render loops).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(bench_tool "$build" spac_lc_bench)
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
sofa=${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
bash "$common/make_noise_wav.sh" "$work/transport.wav" 8 "$seconds" 0.2 7.1
bash "$common/make_noise_wav.sh" "$work/transport_short.wav" 8 1 0.2 7.1
# sofalizer runs only at the SOFA file's rate (44.1 kHz for the KEMAR file): it gets the same
# signal resampled beforehand, so FFmpeg does not resample it inside the timed run.
for name in transport transport_short; do
  ffmpeg -nostdin -v error -y -i "$work/$name.wav" -ar 44100 -c:a pcm_f32le "$work/${name}_sofa.wav"
done
sofalizer="ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i"
sofalizer_out="-af sofalizer=sofa=$sofa:type=freq -c:a pcm_f32le $work/theirs.wav"
echo "eight transport channels to headphones, $seconds s less 1 s at 48 kHz (set-up on no side)"
status=0
python3 "$common/race.py" --what spac-lc-8ch --seconds $((seconds - 1)) --max ours-kind-9:none \
  --versus ours-kind-12:ours-kind-9:0.333 "$rounds" sofalizer \
  "ours-kind-12=$bench synthesis 12 $work/transport.wav $work/ours12.wav" \
  --net "ours-kind-12=$bench synthesis 12 $work/transport_short.wav $work/ours12.wav" \
  "ours-kind-9=$bench synthesis 9 $work/transport.wav $work/ours9.wav" \
  --net "ours-kind-9=$bench synthesis 9 $work/transport_short.wav $work/ours9.wav" \
  "sofalizer=$sofalizer $work/transport_sofa.wav $sofalizer_out" \
  --net "sofalizer=$sofalizer $work/transport_short_sofa.wav $sofalizer_out" || status=1

render_seconds() {
  "$bench" render-loop "$1" "$work/transport.wav" "$work/render$1.wav" | awk '/^render_seconds/ {print $2}'
}
echo "render loops alone (CPU time inside them, file work and set-up left out on both)"
for ((round = 0; round < rounds; round++)); do
  # Alternate which kind runs first, as the whole-process rounds do.
  if ((round % 2 == 0)); then
    ours=$(render_seconds 12) peer=$(render_seconds 9)
  else
    peer=$(render_seconds 9) ours=$(render_seconds 12)
  fi
  echo "$ours $peer"
done | python3 "$common/race.py" --times spac-lc-8ch-render-loop-12-vs-9 --max 0.333 || status=1

bash "$common/make_noise_wav.sh" "$work/marlo10.wav" 3 "$seconds" 0.2 3.0
echo "mobile capture analysis (kind 11, marlo10), $seconds s at 48 kHz"
python3 "$common/race.py" --seconds "$seconds" "$rounds" ours-kind-11 \
  "ours-kind-11=$bench mobile marlo10 $work/marlo10.wav $work/ours11.wav" || status=1
exit $status
