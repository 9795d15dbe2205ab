#!/bin/bash
# Short AAC clips for the audio pipeline's tests, made with ffmpeg's encoder (ADTS, no edit
# list, so every decoded frame counts). Writes only into the folder given.
set -euo pipefail
out="$1"
mkdir -p "$out"
encode() {
  local name="$1"; shift
  [ -s "$out/$name" ] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" -c:a aac -aac_pns 0 -b:a 192k "$out/$name.tmp.aac"
  mv "$out/$name.tmp.aac" "$out/$name"
}
# Stereo, two tones so that a swapped or repeated block shows.
encode stereo.aac -f lavfi -i "aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=3"
# 5.1 beds (FL FR FC LFE BL BR) with one loud channel each, at the same frequency.
encode bed_left.aac -f lavfi \
  -i "aevalsrc=0.5*sin(2*PI*2000*t)|0.02*sin(2*PI*700*t)|0.02*sin(2*PI*900*t)|0|0.02*sin(2*PI*300*t)|0.02*sin(2*PI*350*t):s=48000:d=2:c=5.1"
encode bed_right.aac -f lavfi \
  -i "aevalsrc=0.02*sin(2*PI*500*t)|0.5*sin(2*PI*2000*t)|0.02*sin(2*PI*900*t)|0|0.02*sin(2*PI*300*t)|0.02*sin(2*PI*350*t):s=48000:d=2:c=5.1"
# Eight channels of quiet tones, as a refused spatial track's transport plays: rendered as a
# channel bed, with no limiting at this level.
encode eight.aac -f lavfi \
  -i "aevalsrc=0.03*sin(2*PI*500*t)|0.03*sin(2*PI*600*t)|0.03*sin(2*PI*700*t)|0.03*sin(2*PI*800*t)|0.03*sin(2*PI*900*t)|0.03*sin(2*PI*1000*t)|0.03*sin(2*PI*1100*t)|0.03*sin(2*PI*1200*t):s=48000:d=2:c=7.1"
# A clip whose tone tells the second of the file it comes from (400 Hz + 200 Hz a second), with
# a key frame every second: where the sound after a seek comes from can be read from what the
# output played.
if [ ! -s "$out/seconds.mp4" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*t*(400+200*floor(t)))':s=48000" -t 8 -c:v libx264 \
    -pix_fmt yuv420p -preset veryfast -x264-params bframes=0:keyint=25 -ac 2 -c:a aac \
    "$out/seconds.tmp.mp4"
  mv "$out/seconds.tmp.mp4" "$out/seconds.mp4"
fi
# A channel bed with pictures: the seconds clip's first three seconds (its pictures copied) with
# a 5.1 tone, rendered binaurally through the processor library at every open and after every
# seek.
if [ ! -s "$out/bed_seconds.mp4" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/seconds.mp4" -f lavfi \
    -i "aevalsrc='0.3*sin(2*PI*t*(400+200*floor(t)))|0.3*sin(2*PI*t*(400+200*floor(t)))|0.1*sin(2*PI*t*(400+200*floor(t)))|0|0.05*sin(2*PI*300*t)|0.05*sin(2*PI*350*t)':s=48000:c=5.1" \
    -map 0:v -map 1:a -t 3 -c:v copy -c:a aac -b:a 192k "$out/bed_seconds.tmp.mp4"
  mv "$out/bed_seconds.tmp.mp4" "$out/bed_seconds.mp4"
fi
