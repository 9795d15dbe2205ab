#!/bin/bash
# Headphone rendering of 60 s of an eight-microphone "tz1" array: our microphone-array processor
# (kind 3, gain control in control mode 1) and our analysis processor feeding the synthesis
# processor in memory (kind 8 into kind 9), against FFmpeg's sofalizer rendering the same
# eight-channel signal (as a 7.1 bed) with the same SOFA file, in the same run. Whole processes
# on both sides, one thread each, same work: stream the eight-channel float WAV in, set up (our
# FFT plans and tables, sofalizer's SOFA loading), render, stream a stereo float WAV out. Ours
# runs at 48 kHz, sofalizer at the SOFA file's rate on a copy resampled before the race. Compared
# on CPU time (user + system) of single-threaded work, 11 interleaved rounds after a warm-up.
# Set-up counts on neither side: sofalizer's takes about 0.15 s of CPU, ours a few hundredths,
# which over a minute of audio would flatter ours by a fifth. In every round each command also
# runs on the first second of its input, and that run's time is taken from its time on the whole
# (race.py --net); the result is the rendering alone, SECONDS less one second of it.
# The array records three pink-noise sources around it and a quieter diffuse field
# (vek-spatial simulate-array).
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when ours is slower either way (median per-round CPU-time ratio ours/sofalizer
# above 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(bench_tool "$build" spac_render_bench)
spatial=$(bench_tool "$build" vek-spatial)
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
sofa=${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
for s in 1 2 3 4; do bash "$common/make_noise_wav.sh" "$work/source$s.wav" 1 "$seconds" 0.2 mono; done
"$spatial" simulate-array --device tz1 --source 30,10 "$work/source1.wav" "$work/a1.wav"
"$spatial" simulate-array --device tz1 --source -100,-5 "$work/source2.wav" "$work/a2.wav"
"$spatial" simulate-array --device tz1 --source 160,30 "$work/source3.wav" "$work/a3.wav"
"$spatial" simulate-array --device tz1 --diffuse --seed 4 "$work/source4.wav" "$work/a4.wav"
ffmpeg -nostdin -v error -y -i "$work/a1.wav" -i "$work/a2.wav" -i "$work/a3.wav" -i "$work/a4.wav" \
  -filter_complex "[3]volume=0.3[d];[0][1][2][d]amix=inputs=4:normalize=0,aformat=sample_fmts=flt:channel_layouts=7.1" \
  -c:a pcm_f32le "$work/array.wav"
# sofalizer runs only at the SOFA file's rate (44.1 kHz for the KEMAR file): it gets the same
# signal resampled beforehand, so FFmpeg does not resample it inside the timed run.
ffmpeg -nostdin -v error -y -i "$work/array.wav" -ar 44100 -c:a pcm_f32le "$work/array_sofa.wav"
for name in array array_sofa; do
  ffmpeg -nostdin -v error -y -i "$work/$name.wav" -t 1 -c:a pcm_f32le "$work/${name}_short.wav"
done
sofalizer="ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i"
sofalizer_out="-af sofalizer=sofa=$sofa:type=freq -c:a pcm_f32le $work/theirs.wav"
echo "tz1 array to headphones, $seconds s less 1 s at 48 kHz (set-up on neither side)"
python3 "$common/race.py" --what spac-tz1 --seconds $((seconds - 1)) "$rounds" sofalizer \
  "ours-kind-3=$bench array $work/array.wav $work/ours3.wav" \
  --net "ours-kind-3=$bench array $work/array_short.wav $work/ours3.wav" \
  "ours-kind-8-into-9=$bench synthesis $work/array.wav $work/ours9.wav" \
  --net "ours-kind-8-into-9=$bench synthesis $work/array_short.wav $work/ours9.wav" \
  "sofalizer=$sofalizer $work/array_sofa.wav $sofalizer_out" \
  --net "sofalizer=$sofalizer $work/array_sofa_short.wav $sofalizer_out"
