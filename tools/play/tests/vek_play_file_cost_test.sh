#!/usr/bin/env bash
# What a small file can make the player allocate: each clip plays every picture ffmpeg decodes
# from the intact clip, then ends, and the player's peak memory stays within a bound near the
# intact clip's (runs of vek-play --fast: reading and decoding are what cost memory here). The
# clips, made here from a 6.5 s clip with sound (128 x 64, 30 fps, a key frame every 15
# pictures, two B-frames, every sample its own chunk):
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
source "$(dirname "${BASH_SOURCE[0]}")/memory_clips.sh"
mkdir -p "$out"
cd "$out"

make_source_clip
make_clip tracks32 "$damage" sound_tracks=32
make_clip len2_sei "$edit" length_size=2 sei=0:60000x200
make_clip len2_huge "$edit" length_size=2 sei=0:65535x7300
# The pictures every clip is checked against: the intact clip's. ffmpeg decodes the same from the
# clips with short lengths (taking 1 GB over the large sample), and takes gigabytes and minutes
# over the 32 tracks' tables (13 GB, unfinished after 11 minutes).
framecrc clip

# The intact clip sets the bound: the clips may cost a little more than it does (the unbounded
# tables cost gigabytes more; a copy of the large sample, 480 MB more).
read -r intact _ < <(measure run.out -- "$play" clip.mp4 --fast --framecrc)
echo "intact clip: $intact MiB"
want=$(frame_sums clip)
for clip in tracks32 len2_sei len2_huge; do
    bound=$((intact + 100))
    # The large sample is held once, as read and converted: its SEI units never reach the decoder.
    [[ $clip == len2_huge ]] && bound=$((intact + 480 + 100))
    read -r peak _ < <(measure run.out -- "$play" "$clip.mp4" --fast --framecrc)
    echo "$clip: $peak MiB"
    check "$clip: peak memory within $bound MiB" "yes" \
        "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    check "$clip: frame sums equal ffmpeg's" "$want" "$(run_sums run.out)"
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" "$(run_states run.out)"
done
exit $fail
