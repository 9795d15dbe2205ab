#!/usr/bin/env bash
# What a small file can make the player allocate: each clip plays every picture ffmpeg decodes
# from the intact clip, then ends, and the player's peak memory stays within a bound near the
# intact clip's. The clips, made here from a 6.5 s clip with sound (128 x 64, 30 fps, a key
# frame every 15 pictures, two B-frames, every sample its own chunk):
#   tracks32    32 more sound tracks, never played, each claiming 18,144,000 one-byte samples
#               (the most one track's table may hold) in one chunk, all over one region of
#               18 MB (a sparse file): the tables of the file cost what one such track's would
#               at most, and these tracks, which do not fit beside the picture and the sound,
#               are left out
#   vek_play_file_cost_test.sh VEK_PLAY MP4_DAMAGE OUT_DIR
set -euo pipefail
play=$1
damage=$2
out=$3
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
mkdir -p "$out"
cd "$out"

if [[ ! -s clip.mp4 ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=128x64:rate=30" \
        -f lavfi -i "sine=f=440:r=48000" -t 6.5 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p \
        -c:a aac -ac 2 clip.tmp.mp4
    mv clip.tmp.mp4 clip.mp4
fi
if [[ ! -s tracks32.mp4 ]]; then
    python3 "$damage" clip.mp4 tracks32.tmp.mp4 sound_tracks=32
    mv tracks32.tmp.mp4 tracks32.mp4
fi
# The pictures every clip is checked against: the intact clip's. ffmpeg takes gigabytes and
# minutes over the 32 tracks' tables (13 GB, unfinished after 11 minutes).
if [[ ! -s clip.framecrc ]]; then
    ffmpeg -nostdin -v quiet -i clip.mp4 -map 0:v -pix_fmt nv12 -f framecrc - > clip.framecrc.tmp
    mv clip.framecrc.tmp clip.framecrc
fi

# Peak resident memory of a run of vek-play, in MiB, its output in run.out. The address space
# is capped at 4 GiB so that a runaway ends here rather than taking the machine's memory (the
# software OpenGL of a test machine reserves about 2 GiB of address space on its own).
peak_mib() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys
cap = 4 << 30
def limit():
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
with open('run.out', 'wb') as out:
    subprocess.run(sys.argv[1:], stdout=out, stderr=subprocess.STDOUT, preexec_fn=limit)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)
PY
}

# The intact clip sets the bound: the clips may cost a little more than it does (the unbounded
# tables cost gigabytes more).
intact=$(peak_mib "$play" clip.mp4 --framecrc)
echo "intact clip: $intact MiB"
want=$(grep '^0,' clip.framecrc | awk -F', *' '{print $6}' | tr '\n' ' ')
for clip in tracks32; do
    bound=$((intact + 100))
    peak=$(peak_mib "$play" "$clip.mp4" --framecrc)
    echo "$clip: $peak MiB"
    check "$clip: peak memory within $bound MiB" "yes" "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    got=$({ grep '^frame ' run.out || true; } | awk '{print $3}' | tr '\n' ' ')
    check "$clip: frame sums equal ffmpeg's" "$want" "$got"
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" \
        "$(grep -E '^(state|error) ' run.out | tr '\n' ' ' | sed 's/ $//')"
done
exit $fail
