#!/bin/bash
# Writes a float WAV of independent pink noise per channel, with FFmpeg:
#   make_noise_wav.sh OUT.wav CHANNELS SECONDS AMPLITUDE LAYOUT [RATE]
# LAYOUT is FFmpeg's channel layout name (stereo, 7.1); the noise peaks near AMPLITUDE, which may
# pass full scale (the file is float). RATE is the sample rate in Hz (48000 unless given).
set -euo pipefail
out=$1 channels=$2 seconds=$3 amplitude=$4 layout=$5 rate=${6:-48000}
graph="" inputs=""
for ((i = 0; i < channels; i++)); do
  graph+="anoisesrc=d=$seconds:c=pink:r=$rate:a=1:seed=$((i + 1)),volume=$amplitude"
  graph+=",aformat=sample_fmts=flt:channel_layouts=mono[n$i];"
  inputs+="[n$i]"
done
ffmpeg -nostdin -v error -y -filter_complex \
  "$graph${inputs}amerge=inputs=$channels,aformat=sample_fmts=flt:channel_layouts=$layout" \
  -c:a pcm_f32le "$out"
