#!/bin/bash
# Times the spatial-capture analysis processor (kind 8) on 60 s of a simulated eight-microphone
# array, one thread; prints the real-time factor of each device and output mode. Usage: run.sh
# BUILD_DIR (a build with -DVEK_BENCH=ON). Exit status 1 when a median falls below 50.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
build=${1:?usage: run.sh BUILD_DIR}
bench=$(bench_tool "$build" spac_analysis_bench)
"$bench" 60
