#!/usr/bin/env bash
# NAL units by the million, and a sample of 480 MB, by every road a sample takes to the H.264
# decoder: each clip plays every picture ffmpeg decodes from it, then ends, and the player's
# peak memory stays within a bound near the intact clip's, and its memory as the clip nears its
# end (the floods and the large samples long played) within one near what the intact clip
# holds there. The clips, made here from a 6.5 s
# clip with sound (128 x 64, 30 fps, a key frame every 15 pictures, two B-frames, every sample
# its own chunk):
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
#               as many units as the count bound keeps
#   userdata_all 16 user-data SEI units of 128 KiB in front of every sample's own (a sparse
#               file of 400 MB): libavcodec copies user data into every picture it decodes
#   vek_play_nal_floods_test.sh VEK_PLAY CLIP_EDIT OUT_DIR
set -euo pipefail
play=$1
edit=$2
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

# make_clip NAME EDIT...: clip.mp4 with each edit on the result of the one before.
make_clip() {
    local name=$1 from=clip.mp4
    shift
    [[ -s $name.mp4 ]] && return
    for e in "$@"; do
        python3 "$edit" "$from" "$name.tmp.mp4" "$e"
        from=$name.step.mp4
        mv "$name.tmp.mp4" "$from"
    done
    mv "$from" "$name.mp4"
}
# ffmpeg's frame sums of a clip.
framecrc() {
    [[ -s $1.framecrc ]] && return
    ffmpeg -nostdin -v quiet -i "$1.mp4" -map 0:v -pix_fmt nv12 -f framecrc - > "$1.framecrc"
}
make_clip overrun filler=0:1x1048576 tail=0:0000FFFF
make_clip annexb filler=0:1x1048576 annexb
make_clip annexb_plain annexb
make_clip sei0 sei=0:1x1048576
make_clip sei_all sei=all:1x20000
make_clip sei_huge sei=0:=480000000
make_clip stored_sps extra_sps=1:65536x131072 slices=0:1048576
make_clip inband_sps inband_sps=0:1:65536x131072 slices=1:1048576
make_clip userdata352 userdata=0:1048576x352
make_clip userdata_all userdata=all:131072x16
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
declare -A reference=([overrun]=overrun [annexb]=annexb_plain [sei0]=clip [sei_all]=clip
                      [sei_huge]=clip [stored_sps]=stored_sps [inband_sps]=inband_sps
                      [userdata352]=clip [userdata_all]=clip)

# A run of vek-play, its output in run.out: its peak resident memory and the memory it holds as
# it shows the first picture at or after NEAR_END_MS, in MiB (-1 when none came). The address
# space is capped at 4 GiB so that a runaway ends here rather than taking the machine's memory
# (the software OpenGL of a test machine reserves about 2 GiB of address space on its own).
#   memory_mib NEAR_END_MS COMMAND...
memory_mib() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys
cap = 4 << 30
near_end_ms = int(sys.argv[1])
def limit():
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
held = -1
with open('run.out', 'wb') as out:
    child = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=limit)
    for line in child.stdout:
        out.write(line)
        fields = line.split()
        # vek-play flushes every line: the child is still showing this picture.
        near_end = len(fields) > 1 and fields[0] == b'frame' and int(fields[1]) >= near_end_ms
        if held < 0 and near_end:
            with open('/proc/%d/status' % child.pid) as status:
                rss = [l for l in status if l.startswith('VmRSS:')]
            held = int(rss[0].split()[1]) // 1024 if rss else -1
    child.wait()
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024, held)
PY
}
# The last half second of the clip: every flood and large sample lies seconds before it.
near_end_ms=6000

# The intact clip sets the bounds: the floods may cost a little more than it does (10 to 50 MiB
# more is what they cost; the unbounded floods cost from 500 MiB to gigabytes more), and hold
# as little more near the end: libavcodec keeps the bookkeeping of the largest packet a frame
# thread had, a large sample nothing once played (a packet that kept its 480 MB held 600 MiB
# to the end).
out=$(memory_mib $near_end_ms "$play" clip.mp4 --framecrc)
read -r intact intact_held <<< "$out"
echo "intact clip: $intact MiB, $intact_held MiB near the end"
check "intact clip: a picture near the end" "yes" "$([[ $intact_held -ge 0 ]] && echo yes || echo no)"
# The large samples are held once, as read (MiB): their SEI units never reach the decoder, or
# a quarter of a megabyte of them.
declare -A held=([sei_huge]=480 [userdata352]=352)
for clip in overrun annexb sei0 sei_all sei_huge stored_sps inband_sps userdata352 userdata_all; do
    bound=$((intact + ${held[$clip]:-0} + 100))
    out=$(memory_mib $near_end_ms "$play" "$clip.mp4" --framecrc)
    read -r peak near_end <<< "$out"
    echo "$clip: $peak MiB, $near_end MiB near the end"
    check "$clip: peak memory within $bound MiB" "yes" "$([[ $peak -le $bound ]] && echo yes || echo "no: $peak")"
    end_bound=$((intact_held + 100))
    check "$clip: memory near the end within $end_bound MiB" "yes" \
        "$([[ $near_end -ge 0 && $near_end -le $end_bound ]] && echo yes || echo "no: $near_end")"
    got=$({ grep '^frame ' run.out || true; } | awk '{print $3}' | tr '\n' ' ')
    want=$(grep '^0,' "${reference[$clip]}.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' ')
    check "$clip: frame sums equal ffmpeg's" "$want" "$got"
    check "$clip: states" "state 0 state 3 state 4 state 2 state 5" \
        "$(grep -E '^(state|error) ' run.out | tr '\n' ' ' | sed 's/ $//')"
done
exit $fail
