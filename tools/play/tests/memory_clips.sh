# Shared by the vek-play scripts that measure what a damaged clip costs, sourced in the folder
# the clips go to:
#   make_source_clip      clip.mp4: 6.5 s with sound (128 x 64, 30 fps, a key frame every 15
#                         pictures, two B-frames, AAC stereo at 48 kHz, every sample its own chunk)
#   make_clip NAME TOOL EDIT...
#                         NAME.mp4: clip.mp4 with each edit of the script TOOL on the result of
#                         the one before (kept when it is there already); an edit of several
#                         words gives the tool as many arguments ("descriptions=256 vide")
#   framecrc NAME         NAME.framecrc: ffmpeg's frame sums of NAME.mp4
#   frame_sums NAME       the sums of NAME.framecrc on one line
#   run_sums FILE         the sums of the "frame" lines of a vek-play output
#   run_states FILE       the "state" and "error" lines of a vek-play output, on one line
#   measure OUT [--timeout S] [--user-time] -- COMMAND...
#                         "PEAK_MIB HELD_MIB CPU_MS" of a run (run_measured.py; HELD_MIB is
#                         vek-play --memory's figure, -1 without it; CPU_MS the user time alone
#                         with --user-time)

memory_clips_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

make_source_clip() {
    [[ -s clip.mp4 ]] && return
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=128x64:rate=30" \
        -f lavfi -i "sine=f=440:r=48000" -t 6.5 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p \
        -c:a aac -ac 2 clip.tmp.mp4
    mv clip.tmp.mp4 clip.mp4
}

make_clip() {  # name tool edit...: from clip.mp4, or from $clip_source when set
    local name=$1 tool=$2 from=${clip_source:-clip.mp4}
    shift 2
    [[ -s $name.mp4 ]] && return
    for e in "$@"; do
        # shellcheck disable=SC2086  # an edit's words are the tool's arguments
        python3 "$tool" "$from" "$name.tmp.mp4" $e
        from=$name.step.mp4
        mv "$name.tmp.mp4" "$from"
    done
    mv "$from" "$name.mp4"
}

framecrc() {  # name
    [[ -s $1.framecrc ]] && return
    ffmpeg -nostdin -v quiet -i "$1.mp4" -map 0:v -pix_fmt nv12 -f framecrc - > "$1.framecrc.tmp"
    mv "$1.framecrc.tmp" "$1.framecrc"
}

frame_sums() {  # name
    grep '^0,' "$1.framecrc" | awk -F', *' '{print $6}' | tr '\n' ' '
}

run_sums() {  # file
    { grep '^frame ' "$1" || true; } | awk '{print $3}' | tr '\n' ' '
}

run_states() {  # file
    { grep -E '^(state|error) |killed' "$1" || true; } | tr '\n' ' ' | sed 's/ $//'
}

measure() {  # out [options] -- command...
    local out=$1
    shift
    python3 "$memory_clips_dir/run_measured.py" --out "$out" "$@"
}
