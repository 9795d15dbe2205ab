#!/bin/bash
# Binaural rendering of a 7.1 bed (three times SECONDS long), in the same run and with the same
# SOFA file: our kind-1 processor with the gain control in control mode 1 (limiter only, what the
# player sets) and in mode 3 (full loudness tracking), and the low-complexity kind 2, against
# FFmpeg's sofalizer. Whole processes on all sides, one thread each (sofalizer: -threads 1
# -filter_threads 1), same work: stream the 8-channel float WAV in, set up (our FFT plans and
# tables, sofalizer's SOFA loading), render, stream a stereo float WAV out.
# The targets are rates (seconds rendered per CPU second), so set-up counts on no side: in every
# round each command also runs on a one-second file, and that run's time is taken from its time
# on the long file (race.py --net; sofalizer's set-up is about half a second, ours a tenth, so
# counting it would let the length of the file decide).
# sofalizer only runs at the SOFA file's own rate (44.1 kHz for the KEMAR file: given 48 kHz,
# FFmpeg resamples the 8 channels in front of it), ours only at 48 kHz: each side reads the same
# length of noise at its own rate and nothing is resampled. Compared on CPU time (user + system)
# of single-threaded work, which for the same length is the inverse of the rate.
# Work per second of audio: sofalizer, 44100 frames: each of the 8 channels convolved by FFT
# with a 512-tap left and right response (16 filters, in 4096-point transforms). Kind 1, 48000
# frames: per 512-frame hop, 8 windowed 1024-point analyses; panning onto 36 directions (up to 3
# per input) and 12 virtual loudspeakers in 32 bands; one 1024-point synthesis per direction or
# loudspeaker holding signal; the 12 loudspeakers convolved with 4096-tap room responses (8
# partitions of 512) into the directions; each direction holding signal filtered with its
# 513-tap left and right responses; the gain control (analysis and limiter).
# Kind 2 is also measured against kind 1 in mode 1 from the same rounds.
# Then the first-order spherical-harmonic renderer (kind 13) on a 4-channel W, Y, Z, X file
# against sofalizer on the same 4-channel signal with the same SOFA file (sofalizer takes the
# channels as a 4.0 loudspeaker bed: four convolutions per ear, as ours does four filters).
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Targets (median per-round CPU-time ratios): each of ours at most 1.0 against sofalizer (at
# least as many seconds rendered per CPU second), kind 2 at most 0.5 of kind 1 in mode 1. Exit
# status 1 when one is missed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(bench_tool "$build" binaural_bench)
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
sofa=${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
# sofalizer's input at the SOFA file's rate, so that neither side resamples.
sofa_rate=44100
long=$((seconds * 3))

# noise NAME CHANNELS LAYOUT: NAME (48 kHz) and NAME_sofa (SOFA rate), each three times SECONDS
# long (so that the processing stands well clear of the set-up's wander) and one second long
# (NAME_short, NAME_sofa_short).
noise() {
  local rate name
  for rate in 48000 $sofa_rate; do
    name=$1
    [ $rate = 48000 ] || name=$1_sofa
    bash "$common/make_noise_wav.sh" "$work/$name.wav" "$2" "$long" 0.2 "$3" $rate
    bash "$common/make_noise_wav.sh" "$work/${name}_short.wav" "$2" 1 0.2 "$3" $rate
  done
}
# ours NAME IN ARGS...: the long command, then the short one for --net.
ours() {
  local name=$1 in=$2
  shift 2
  args+=("$name=$bench $work/$in.wav $work/out_$name.wav $*"
    --net "$name=$bench $work/${in}_short.wav $work/out_$name.wav $*")
}
# sofalizer IN: the same for sofalizer on the file at the SOFA file's rate.
sofalizer() {
  local front="ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i"
  local back="-af sofalizer=sofa=$sofa:type=freq -c:a pcm_f32le $work/theirs.wav"
  args+=("sofalizer=$front $work/$1_sofa.wav $back"
    --net "sofalizer=$front $work/$1_sofa_short.wav $back")
}
status=0

noise bed 8 7.1
echo "binaural 7.1 bed, $long s less 1 s (ours at 48 kHz, sofalizer at $sofa_rate Hz)"
args=()
ours ours-mode-1 bed 1
ours ours-mode-3 bed 3
ours ours-kind-2 bed 0 2
sofalizer bed
python3 "$common/race.py" --what binaural-7.1 --seconds $((long - 1)) \
  --versus ours-kind-2:ours-mode-1:0.5 "$rounds" sofalizer "${args[@]}" || status=1

noise sh 4 4.0
echo "spherical harmonics, 4 channels, $long s less 1 s (ours at 48 kHz, sofalizer at $sofa_rate Hz)"
args=()
ours ours-kind-13 sh 0 13
sofalizer sh
python3 "$common/race.py" --what binaural-sh1 --seconds $((long - 1)) "$rounds" sofalizer \
  "${args[@]}" || status=1
exit $status
