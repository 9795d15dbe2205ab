#!/usr/bin/env bash
# Spatial metadata samples that claim 40 MiB each. A spatial clip made here (make-spac-clip: eight
# transport channels, 6 s of pink noise heard by a simulated array, a 128 x 64 picture at 5
# frames a second, so that drawing costs little beside the sound) is damaged by
# mp4_damage.py huge_sound=40 on its metadata track: every metadata sample claims 40 MiB, all
# over one region after the file's end, the first sample's 96 bytes (one block of 32 bands) and
# then a hole (a sparse file). Played in real time through SDL's dummy driver, the damaged copy
# shows every picture of the intact one, ends, and says its lost sound once (error 101), with its
# peak memory within the intact copy's plus 50 MiB and its CPU time within one and a half times
# the intact copy's plus 2 s. (Read whole, such samples took 240 MiB more and two to three times
# the CPU, and the sound ran dry for seconds at a time.)
#   vek_play_spatial_meta_test.sh VEK_PLAY SPATIAL_TOOL_DIR WORK_DIR
set -euo pipefail
play=$1
tools=$2
dir=$3
here=$(cd "$(dirname "$0")" && pwd)
export SDL_AUDIODRIVER=dummy
source "$here/check.sh"
source "$here/memory_clips.sh"
mkdir -p "$dir"
cd "$dir"

if [[ ! -s clip.mp4 ]]; then
    ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=3:seed=7" \
        -c:a pcm_s16le source.wav
    "$tools/vek-spatial" simulate-array --device tz1 --source 70,0 source.wav left.wav
    "$tools/vek-spatial" simulate-array --device tz1 --source -70,0 source.wav right.wav
    ffmpeg -nostdin -v error -y -i left.wav -i right.wav \
        -filter_complex "[0][1]concat=n=2:v=0:a=1" -c:a pcm_f32le array.wav
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=128x64:rate=5" -t 6 -c:v libx264 \
        -preset veryfast -pix_fmt yuv420p -x264-params keyint=5:bframes=2 picture.mp4
    "$tools/make-spac-clip" array.wav clip.tmp.mp4 --transport 8 --video picture.mp4
    mv clip.tmp.mp4 clip.mp4
fi
python3 "$here/../../tests/mp4_damage.py" clip.mp4 huge_meta.mp4 huge_sound=40 meta

# Runs vek-play on a clip, its output in NAME.out; prints its peak resident memory in MiB and its
# CPU time in milliseconds (a run that does not end in 120 s is killed).
run_clip() {  # name clip
    local peak cpu
    read -r peak _ cpu < <(measure "$1.out" --timeout 120 -- "$play" "$2" --framecrc)
    echo "$peak $cpu"
}

read -r intact_mib intact_ms < <(run_clip intact clip.mp4)
echo "intact clip: peak $intact_mib MiB, CPU $intact_ms ms"
check "intact clip: states" "state 0 state 3 state 4 state 2 state 5" "$(run_states intact.out)"
grep '^frame ' intact.out > intact.frames || true
check "intact clip: pictures" "30" "$(wc -l < intact.frames)"

read -r huge_mib huge_ms < <(run_clip huge_meta huge_meta.mp4)
echo "40 MiB metadata samples: peak $huge_mib MiB, CPU $huge_ms ms"
check "damaged clip: states, the lost sound said once" \
    "state 0 state 3 state 4 state 2 error 101 state 5" "$(run_states huge_meta.out)"
check "damaged clip: every picture of the intact clip" "yes" \
    "$(grep '^frame ' huge_meta.out | cmp -s - intact.frames && echo yes || echo no)"
bound_mib=$((intact_mib + 50))
check "damaged clip: peak memory within $bound_mib MiB" "yes" \
    "$([[ $huge_mib -le $bound_mib ]] && echo yes || echo "no: $huge_mib")"
bound_ms=$((intact_ms * 3 / 2 + 2000))
check "damaged clip: CPU time within $bound_ms ms" "yes" \
    "$([[ $huge_ms -le $bound_ms ]] && echo yes || echo "no: $huge_ms")"
exit $fail
