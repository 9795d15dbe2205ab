#!/usr/bin/env bash
# vek-play under random seeks, pauses and resumes on a clip with sound: the run must end on its
# own (no deadlock between the reader thread, the audio thread and the drawing thread), every seek
# must be followed by a shown frame, and nothing may be reported as an error.
#   vek_play_stress_test.sh VEK_PLAY CLIP SECONDS SEED
set -euo pipefail
play=$1
clip=$2
seconds=$3
seed=$4
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A deadlock shows as the run outliving its length by far; the margin covers a slow, loaded CI.
limit=$((seconds + 60))
set +e
out=$(timeout -s KILL "$limit" "$play" "$clip" --seconds "$seconds" --random-seeks 100000 \
    --random-pauses --seed "$seed" --dwell-ms 20 400 --av-log)
rc=$?
set -e
fail=0
if [[ $rc -ne 0 ]]; then
    echo "FAIL vek-play ended with $rc (137: killed after ${limit}s, a deadlock)"
    fail=1
fi
seeks=$(grep -c '^seek ' <<< "$out" || true)
pauses=$(grep -c '^pause ' <<< "$out" || true)
echo "seeks=$seeks pauses=$pauses frames=$(grep -c '^av ' <<< "$out" || true)"
if [[ $seeks -lt 5 || $pauses -lt 1 ]]; then
    echo "FAIL too few actions were carried out"
    fail=1
fi
# Every seek but one cut short by the end of the run is followed by a frame before the next one.
unanswered=$(awk '/^seek /{if (open) n++; open=1} /^av /{open=0} END{print n+0}' <<< "$out")
if [[ $unanswered -ne 0 ]]; then
    echo "FAIL $unanswered seeks showed no frame before the next action"
    fail=1
fi
if grep -q '^error ' <<< "$out"; then
    echo "FAIL errors reported: $(grep '^error ' <<< "$out" | sort | uniq -c | tr '\n' ' ')"
    fail=1
fi
if grep -q '^state 6' <<< "$out"; then
    echo "FAIL the player stopped"
    fail=1
fi
exit $fail
