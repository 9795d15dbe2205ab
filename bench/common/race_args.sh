# Sourced by the run.sh of benchmarks that race whole processes (race.py), with their arguments:
#   BUILD_DIR [SECONDS] [ROUNDS]
# Sets build, seconds (60), rounds (11, no fewer), common (this folder) and work (a temporary
# folder that goes when the script ends).
build=${1:?usage: run.sh BUILD_DIR [SECONDS] [ROUNDS]}
seconds=${2:-60}
common=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$common/rounds.sh"
rounds=$(race_rounds "${3:-}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
