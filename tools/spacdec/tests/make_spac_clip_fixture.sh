#!/usr/bin/env bash
# A spatial-audio stream for the vek-spacdec tests and benchmark, made with the project's tools:
# white noise from AZ degrees recorded by a simulated "tz1" array, analysed (kind 8) into eight
# transport channels and their metadata bitstreams, the transport coded by FFmpeg's AAC encoder,
# and both put into an MP4 by vek-mp4write (two metadata samples per 1024-frame access unit, the
# encoder's priming unit included).
#   make_spac_clip_fixture.sh OUTDIR VEK_SPATIAL VEK_MP4WRITE SECONDS AZ
# Writes OUTDIR/transport.wav, meta.config.bin, meta.blocks.bin and clip.mp4; skips work whose
# output exists.
set -euo pipefail
out=$1 spatial=$2 mp4write=$3 seconds=$4 azimuth=$5
mkdir -p "$out"
cd "$out"
[[ -s clip.mp4 ]] && exit 0
ffmpeg -v error -y -f lavfi -i "anoisesrc=a=0.1:c=white:r=48000:d=$seconds:s=7" -c:a pcm_f32le source.wav
"$spatial" simulate-array --device tz1 --source "$azimuth,0" source.wav array.wav
"$spatial" render --kind 8 --device tz1 --outputs 8 --metadata-out meta array.wav transport.wav
ffmpeg -v error -y -i transport.wav -c:a aac -b:a 768k transport.m4a
python3 - <<'PY'
import json
config = open("meta.config.bin", "rb").read()
blocks = open("meta.blocks.bin", "rb").read()
size = 3 * ((config[3] << 8) | config[4]) * ((config[5] << 8) | config[6])  # 3 x T x B
pieces = [blocks[i:i + size] for i in range(0, len(blocks), size)]
pieces = pieces[:2] + pieces  # the priming access unit's two blocks
description = {
    "ftyp": {"major": "isom", "compatible": ["isom", "zel1"]},
    "tracks": [
        {"source": "transport.m4a", "source_track": "audio", "id": 1, "features": 16},
        {"kind": "spatial", "id": 2, "references": {"cdsc": [1]}, "timescale": 48000,
         "SpaC": {"bands": [[0, 24000]], "arrays": [[[0, 0, 0.01]]]}, "config": config.hex(),
         "samples": [{"hex": p.hex(), "duration": 512} for p in pieces]},
    ],
}
json.dump(description, open("clip.json", "w"))
PY
"$mp4write" clip.json clip.mp4
rm -f source.wav array.wav transport.m4a clip.json
