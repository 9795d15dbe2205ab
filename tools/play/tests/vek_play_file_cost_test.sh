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
#   rows_kept   one more sound track, never played, of 18,143,000 one-byte samples in one chunk
#               (a sparse file): with the picture and the sound every row the file's tables may
#               keep, each costing the player at most 48 bytes (the reader's offset and size, the
#               track list's row, the stream's time); ffmpeg takes 479 MB over it
#   tracks200k  200,000 more sound tracks of a track header and a handler each (damaged), all in
#               alternate group 1: the reader reads 64 tracks, and a group is told by its number,
#               not by every member's list of the others (20,000 such tracks cost 1.6 GB and 7 s of
#               CPU when it was; 200,000 in no group, checked each against every other, 106 s)
#   entries1m   the sound's sample description table grown to 1,048,576 entries: the file's
#               first 256 are read (each cost a description of hundreds of bytes)
#   sound_cap   the sound's stsz claims 2^32-1 samples, past what one track's table may hold:
#               the reader leaves the intact sound out, which is said as lost sound is (101),
#               once, while the pictures play on (it was said only in the log)
#   late_bound  the sound behind a 3 s empty edit, the picture's sample description table grown
#               to 256 entries, the file's bound: every entry of the sound lies past it, and the
#               sound is left out as too large, said as sound_cap's is (taken for damaged, it was
#               left out in silence), where its edit starts it, with the picture of 3 s (a track
#               kept without samples that lost its edit had it said at the start)
#   entry_turns the picture's and the sound's first sample entries each listed twice with
#               8 MiB more of configuration (filler units after the picture parameter set; zeros
#               after the AudioSpecificConfig), the picture's two differing in one byte of a
#               filler unit, every sample in a chunk of its own, the samples taking turns between
#               the two entries (501 changes): each entry's configuration is made once and read
#               by the decoder once, and a change of entry costs no copy of it, so the CPU time
#               stays within twice the intact clip's and 1.5 s (copies at every change took 4 to
#               6 s beside the intact clip's 1 s on an idle machine; the picture's records read
#               again at every change, 9 s)
#   vek_play_file_cost_test.sh VEK_PLAY MP4_DAMAGE CLIP_EDIT OUT_DIR
set -euo pipefail
play=$1
damage=$2
edit=$3
out=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
turns=$here/mp4_entry_turns.py
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$here/check.sh"
source "$here/memory_clips.sh"
mkdir -p "$out"
cd "$out"

make_source_clip
make_clip tracks32 "$damage" sound_tracks=32
make_clip len2_sei "$edit" length_size=2 sei=0:60000x200
make_clip len2_huge "$edit" length_size=2 sei=0:65535x7300
make_clip rows_kept "$damage" sound_tracks=1:18143000
make_clip tracks200k "$damage" side_tracks=200000:1
make_clip entries1m "$damage" descriptions=1048576
make_clip sound_cap "$damage" sample_count=4294967295
make_clip late_bound "$damage" delay=3 "descriptions=256 vide"
make_clip entry_turns "$turns" "8388608 vide-differ" "8388608 soun"
# The pictures every clip is checked against: the intact clip's. ffmpeg decodes the same from the
# clips with short lengths (taking 1 GB over the large sample), and takes gigabytes and minutes
# over the 32 tracks' tables (13 GB, unfinished after 11 minutes).
framecrc clip

# The intact clip sets the bound: the clips may cost a little more than it does (the unbounded
# tables cost gigabytes more; a copy of the large sample, 480 MB more). The clip of many tracks
# takes a little more CPU time than it does too: a bound of twice its time and two seconds leaves
# room for a loaded machine, and none for time that grows with the square of the tracks (a run
# that has not ended in 120 s is killed).
read -r intact _ intact_ms < <(measure run.out -- "$play" clip.mp4 --fast --framecrc)
echo "intact clip: $intact MiB, $intact_ms ms of CPU"
want=$(frame_sums clip)
played="state 0 state 3 state 4 state 2 state 5"
for clip in tracks32 len2_sei len2_huge rows_kept tracks200k entries1m sound_cap late_bound \
    entry_turns; do
    bound=$((intact + 100))
    # The large sample is held once, as read and converted: its SEI units never reach the decoder.
    [[ $clip == len2_huge ]] && bound=$((intact + 480 + 100))
    # The movie header is held once as it is read: 38 MB of entries.
    [[ $clip == entries1m ]] && bound=$((intact + 38 + 100))
    # 48 bytes a row kept: 830 MiB.
    [[ $clip == rows_kept ]] && bound=$((intact + 18143000 * 48 / 1048576 + 100))
    # 32 MiB of configuration held a few times over, each copy once: the reader's, the entries'
    # records, libavcodec's and the sound input's.
    [[ $clip == entry_turns ]] && bound=$((intact + 5 * 32 + 100))
    read -r peak _ cpu < <(measure run.out --timeout 120 -- "$play" "$clip.mp4" --fast --framecrc)
    echo "$clip: $peak MiB, $cpu ms of CPU"
    check "$clip: peak memory within $bound MiB" "yes" \
        "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    cpu_bound=
    [[ $clip == tracks200k ]] && cpu_bound=$((2 * intact_ms + 2000))
    # The configurations are read and made once: what is left is reading the four entries once
    # (half a second on an idle machine, two or more on a loaded one).
    [[ $clip == entry_turns ]] && cpu_bound=$((2 * intact_ms + 1500))
    if [[ -n $cpu_bound ]]; then
        check "$clip: CPU time within $cpu_bound ms" "yes" \
            "$([[ $cpu -le $cpu_bound ]] && echo yes || echo "no: $cpu")"
    fi
    check "$clip: frame sums equal ffmpeg's" "$want" "$(run_sums run.out)"
    check "$clip: states" "$played" "$(run_states run.out | sed 's/ error 101//')"
    said=no
    [[ $clip == sound_cap || $clip == late_bound ]] && said=yes
    check "$clip: lost sound said: $said" "$said" \
        "$(case $(grep -c '^error 101$' run.out) in 0) echo no ;; 1) echo yes ;; *) echo again ;; esac)"
    if [[ $clip == late_bound ]]; then
        # The picture shown next after the report: the clock stands at the report's time then.
        at=$(awk '/^error 101$/ {said = 1} said && /^frame / {print $2; exit}' run.out)
        check "$clip: lost sound said with the picture of 3 s" "yes" \
            "$([[ ${at:-0} -ge 2900 && ${at:-0} -le 3300 ]] && echo yes || echo "no: ${at:-none}")"
    fi
done
exit $fail
