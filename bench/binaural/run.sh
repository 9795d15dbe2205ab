#!/bin/bash
# Renders 60 s of a 7.1 bed binaurally and times FFmpeg's sofalizer on the same input with the
# same SOFA file in the same run; prints both real-time factors. Usage: run.sh BUILD_DIR (a
# build with -DVEK_BENCH=ON). Exit status 1 when ours is the slower.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
work=$build/bench/binaural/data
mkdir -p "$work"
bench=$(find "$build" -type f -name binaural_bench -perm -u+x | head -n1)
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
"$bench" "$work" "${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}" 60
