#!/bin/bash
# The table generator writes the same bytes on every run, and the build's tables are that output.
# Usage: tablegen_repeatable_test.sh GENERATOR SOFA_FILE BUILT_TABLES WORK_DIR
set -euo pipefail
gen=$1 sofa=$2 built=$3 work=$4
mkdir -p "$work"
"$gen" "$sofa" "$work/first.cpp"
"$gen" "$sofa" "$work/second.cpp"
cmp "$work/first.cpp" "$work/second.cpp"
cmp "$work/first.cpp" "$built"
