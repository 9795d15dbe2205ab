#!/usr/bin/env bash
# NAL units by the million, and a sample of 480 MB, by every road a sample takes to the H.264
# decoder: each clip plays every picture ffmpeg decodes from it, then ends, and the player's
# peak memory stays within a bound near the intact clip's, and the memory it still holds once
# the clip has played (the floods and the large samples long behind it) within one near what the
# intact clip holds then (and the clip of a large unit of 01 bytes takes little more CPU time
# than the intact clip). The runs are vek-play --fast: the decoder and the uploads are what
# cost memory here, and drawing each picture in software took most of the suite's time. The
# clips, made here from a 6.5 s clip with sound (128 x 64, 30 fps, a key frame every 15
# pictures, two B-frames, every sample its own chunk):
#   overrun     2^20 one-byte filler units in front of sample 0's own, then a last length that
#               runs past the sample's end: its lengths do not walk, and the reader hands the
#               sample on as it is stored, where the flood reads as start codes
#   annexb      the samples in start-code form, the parameter sets in band, an empty avcC
#               (samples go to the decoder as stored), 2^20 filler start codes in sample 0
#               (annexb_plain: the same without them)
#   sei0        2^20 one-byte SEI units after sample 0's own units (units the decoder takes)
#   sei_all     20,000 one-byte SEI units after every sample's own units
#   sei_huge    sample 0 grown to 480,000,000 bytes by one SEI unit of zeros (a sparse file)
#   stored_sps  a second sequence parameter set in the avcC (id 1, which no slice uses) that
#               declares 65,536 x 131,072 macroblocks, and 2^20 one-byte slice units after
#               sample 0's own: every slice the largest picture H.264 allows may hold is kept
#   inband_sps  the same set in band in front of sample 0's units, the slice flood in sample 1
#   userdata352 352 user-data SEI units of 1 MiB in front of sample 0's own (a sparse file):
#               more units than the count bound keeps
#   userdata_all 16 user-data SEI units of 128 KiB in front of every sample's own (a sparse
#               file of 400 MB): libavcodec copies user data into every picture it decodes
#   set_pairs   the avcC grown to 1 MB (16 filler units of 65,535 bytes in its picture parameter
#               set list) and 4,005 pairs of one-byte units after sample 0's own, a non-IDR slice
#               then an IDR slice (a 1.4 MB file): converted to start codes as FFmpeg's filter
#               writes them, sample 0 took 4.2 GB and the file 20 s and more to open
#   padded_sets the avcC's sequence parameter set followed by zero bytes up to 8,193 bytes, its
#               picture parameter set up to 2,049: one byte past the longest syntax of each, the
#               zeros no part of it (the file was refused with 301; ffmpeg plays it)
#   ones0       a filler unit of 96 MiB of 01 bytes after sample 0's own units: the search for
#               start codes stopped at every 01 byte, in six searches of the sample as the file
#               opened, which cost the player more than three times the CPU time of the whole
#               clip (the same unit of FF bytes cost little)
#   ffs0        the same unit of FF bytes, the measure ones0's CPU time is held to
#   vek_play_nal_floods_test.sh VEK_PLAY CLIP_EDIT OUT_DIR
set -euo pipefail
play=$1
edit=$2
out=$3
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/memory_clips.sh"
mkdir -p "$out"
cd "$out"

make_source_clip
make_clip overrun "$edit" filler=0:1x1048576 tail=0:0000FFFF
make_clip annexb "$edit" filler=0:1x1048576 annexb
make_clip annexb_plain "$edit" annexb
make_clip sei0 "$edit" sei=0:1x1048576
make_clip sei_all "$edit" sei=all:1x20000
make_clip sei_huge "$edit" sei=0:=480000000
make_clip stored_sps "$edit" extra_sps=1:65536x131072 slices=0:1048576
make_clip inband_sps "$edit" inband_sps=0:1:65536x131072 slices=1:1048576
make_clip userdata352 "$edit" userdata=0:1048576x352
make_clip userdata_all "$edit" userdata=all:131072x16
make_clip set_pairs "$edit" pps_filler=16:65535 slice_pairs=0:4005
make_clip ones0 "$edit" fill=0:100663296:01
make_clip ffs0 "$edit" fill=0:100663296:FF
make_clip padded_sets "$edit" pad_sets=8193:2049
# The pictures each clip is checked against. ffmpeg drops the sample whose lengths do not walk,
# and shows the pictures from the next key frame on; the floods leave the pictures as they were,
# and ffmpeg decodes the same sums from the clips without them: it takes 8 GB and two minutes
# over the filler start codes, and 1 GB over the large sample. The slice floods cost it a
# second and 360 MB: it decodes them itself.
framecrc clip
framecrc overrun
framecrc annexb_plain
framecrc stored_sps
framecrc inband_sps
framecrc padded_sets
declare -A reference=([overrun]=overrun [annexb]=annexb_plain [sei0]=clip [sei_all]=clip
                      [sei_huge]=clip [stored_sps]=stored_sps [inband_sps]=inband_sps
                      [userdata352]=clip [userdata_all]=clip [set_pairs]=clip
                      [ones0]=clip [padded_sets]=padded_sets)

# The intact clip sets the bounds: the floods may cost a little more than it does (10 to 50 MiB
# more is what they cost; the unbounded floods cost from 500 MiB to gigabytes more), and hold
# as little more at the end: libavcodec keeps the bookkeeping of the largest packet a frame
# thread had, a large sample nothing once played (a packet that kept its 480 MB held it to the
# end).
run() {  # clip
    measure run.out --user-time -- "$play" "$1.mp4" --fast --framecrc --memory
}
read -r intact intact_held intact_ms < <(run clip)
echo "intact clip: $intact MiB, $intact_held MiB at the end"
check "intact clip: memory at the end said" "yes" "$([[ $intact_held -ge 0 ]] && echo yes || echo no)"
# The large samples are held once, as read (MiB): their SEI units never reach the decoder, or
# a quarter of a megabyte of them.
declare -A held=([sei_huge]=480 [userdata352]=352 [ones0]=96)
for clip in overrun annexb sei0 sei_all sei_huge stored_sps inband_sps userdata352 userdata_all \
    set_pairs ones0 padded_sets; do
    bound=$((intact + ${held[$clip]:-0} + 100))
    read -r peak at_end cpu < <(run "$clip")
    echo "$clip: $peak MiB, $at_end MiB at the end"
    check "$clip: peak memory within $bound MiB" "yes" \
        "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    end_bound=$((intact_held + 100))
    check "$clip: memory at the end within $end_bound MiB" "yes" \
        "$([[ $at_end -ge 0 && $at_end -le $end_bound ]] && echo yes || echo "no: $at_end")"
    check "$clip: frame sums equal ffmpeg's" "$(frame_sums "${reference[$clip]}")" \
        "$(run_sums run.out)"
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" "$(run_states run.out)"
    if [[ $clip == ones0 ]]; then
        # As little more than the same clip with a unit of FF bytes in its place (the same bytes
        # read and searched, none of them a start code's): stopping at every 01 byte cost four
        # times the whole clip. The two are timed one after the other, so that a busy machine
        # slows both alike (user time: the suite's load made the intact clip's, taken first,
        # 0.4 s on a quiet machine, 0.9 s with every core busy).
        read -r _ _ ffs_ms < <(run ffs0)
        cpu_bound=$((ffs_ms * 3 / 2 + 300))
        echo "$clip: $cpu ms of CPU, with FF bytes $ffs_ms ms, the intact clip $intact_ms ms"
        check "$clip: CPU time within $cpu_bound ms" "yes" \
            "$([[ $cpu -le $cpu_bound ]] && echo yes || echo "no: $cpu")"
    fi
done
exit $fail
