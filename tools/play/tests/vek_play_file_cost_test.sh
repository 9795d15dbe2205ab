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
#   len2_sei    NAL lengths of 2 bytes, sample 0 grown past the reader's 10 MiB read by 200 SEI
#               units of 60,000 bytes after its own: its start-code form is longer than it is
#   len2_huge   the same grown to 478 MB by 7,300 SEI units of 65,535 bytes (holes: a sparse
#               file), converted where it was read, never copied
#   vek_play_file_cost_test.sh VEK_PLAY MP4_DAMAGE CLIP_EDIT OUT_DIR
set -euo pipefail
play=$1
damage=$2
edit=$3
out=$4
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
# make_clip NAME TOOL EDIT...: clip.mp4 with each edit of TOOL on the result of the one before.
make_clip() {
    local name=$1 tool=$2 from=clip.mp4
    shift 2
    [[ -s $name.mp4 ]] && return
    for e in "$@"; do
        python3 "$tool" "$from" "$name.tmp.mp4" "$e"
        from=$name.step.mp4
        mv "$name.tmp.mp4" "$from"
    done
    mv "$from" "$name.mp4"
}
make_clip tracks32 "$damage" sound_tracks=32
make_clip len2_sei "$edit" length_size=2 sei=0:60000x200
make_clip len2_huge "$edit" length_size=2 sei=0:65535x7300
# The pictures every clip is checked against: the intact clip's. ffmpeg decodes the same from the
# clips with short lengths (taking 1 GB over the large sample), and takes gigabytes and minutes
# over the 32 tracks' tables (13 GB, unfinished after 11 minutes).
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
# tables cost gigabytes more; a copy of the large sample, 480 MB more).
intact=$(peak_mib "$play" clip.mp4 --framecrc)
echo "intact clip: $intact MiB"
want=$(grep '^0,' clip.framecrc | awk -F', *' '{print $6}' | tr '\n' ' ')
for clip in tracks32 len2_sei len2_huge; do
    bound=$((intact + 100))
    # The large sample is held once, as read and converted: its SEI units never reach the decoder.
    [[ $clip == len2_huge ]] && bound=$((intact + 480 + 100))
    peak=$(peak_mib "$play" "$clip.mp4" --framecrc)
    echo "$clip: $peak MiB"
    check "$clip: peak memory within $bound MiB" "yes" "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    got=$({ grep '^frame ' run.out || true; } | awk '{print $3}' | tr '\n' ' ')
    check "$clip: frame sums equal ffmpeg's" "$want" "$got"
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" \
        "$(grep -E '^(state|error) ' run.out | tr '\n' ' ' | sed 's/ $//')"
done
exit $fail
