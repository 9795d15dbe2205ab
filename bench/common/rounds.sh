# Sourced by the benchmarks' scripts: the rounds of a race. Five rounds on a shared machine let one
# slow round move the median enough to flip a verdict; eleven keep it to the middle of the spread.
#   rounds=$(race_rounds "${N:-}")   # N empty: the default
default_rounds=11
race_rounds() {
  local rounds=${1:-$default_rounds}
  if ! [[ $rounds =~ ^[0-9]+$ ]] || ((rounds < default_rounds)); then
    echo "at least $default_rounds rounds, not '$rounds': fewer let one slow round decide" >&2
    exit 2
  fi
  echo "$rounds"
}
