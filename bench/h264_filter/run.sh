#!/usr/bin/env bash
# The H.264 unit filter's cost over a filler unit of 01 bytes, which a start code search can stop
# at every other byte of, in the whole player against ffmpeg: a 320 x 160 clip of 195 pictures
# with sound (as the suite's B-frame clip) with one filler unit of 256 MiB after sample 0's own
# units (the file's opening reads that sample three times: its samples' form, the first
# picture's judgement, decoding), of 01 bytes and, for comparison, of FF bytes, which no search
# stops at.
#   ours:   vek-play FILE --fast (opens the file, decodes every picture into the textures)
#   ffmpeg: ffmpeg -i FILE -map 0:v -f null - (decodes every picture)
# CPU time (user + system) of whole processes, 11 interleaved rounds (ROUNDS, no fewer), each
# side's run on the intact clip taken from its run on the clip with the unit (race.py --net): what
# the unit costs, start-up and the clip's own pictures on neither side.
#   run.sh BUILD_DIR [ROUNDS]
# Targets: the unit of 01 bytes costs ours at most what it costs ffmpeg (which copies it as it
# parses it), and at most 1.2 times what the unit of FF bytes costs ours (the search's pace does
# not depend on the bytes). Exit status 1 when a target is missed.
set -euo pipefail
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
source "$here/../common/rounds.sh"
rounds=$(race_rounds "${2:-}")
play=$build/tools/play/vek-play
edit=$root/platform/h264_decoder/tests/h264_clip_edit.py
work=$build/bench/h264_filter/work
mkdir -p "$work"
cd "$work"
if [[ ! -s clip.mp4 ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x160:rate=30" \
        -f lavfi -i "sine=f=440:r=48000" -t 6.5 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p \
        -c:a aac -ac 2 clip.tmp.mp4
    mv clip.tmp.mp4 clip.mp4
fi
for value in 01 ff; do
    [[ -s unit0_$value.mp4 ]] && continue
    python3 "$edit" clip.mp4 "unit0_$value.tmp.mp4" "fill=0:268435456:$value"
    mv "unit0_$value.tmp.mp4" "unit0_$value.mp4"
done
ffmpeg_null="ffmpeg -nostdin -v error -i"
echo "cores $(taskset -pc $$ | sed 's/.*: //') ($(nproc)), $rounds rounds, CPU time less the" \
    "intact clip's, load $(cut -d' ' -f1 /proc/loadavg)" >&2
python3 "$here/../common/race.py" --what h264-filter-unit0 --max ours-ff:none \
    --versus ours-01:ours-ff:1.2 "$rounds" ffmpeg \
    "ours-01=$play unit0_01.mp4 --fast" "ours-ff=$play unit0_ff.mp4 --fast" \
    "ffmpeg=$ffmpeg_null unit0_01.mp4 -map 0:v -f null -" \
    --net "ours-01=$play clip.mp4 --fast" --net "ours-ff=$play clip.mp4 --fast" \
    --net "ffmpeg=$ffmpeg_null clip.mp4 -map 0:v -f null -"
