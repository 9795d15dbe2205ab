# Sourced by the benchmarks' run.sh: bench_tool BUILD_DIR NAME prints the path of the executable
# NAME built under BUILD_DIR, or stops the script with a message when that build has none (a
# build made without -DVEK_BENCH=ON, say), instead of letting a command line lose its program.
bench_tool() {
  local path
  path=$(find "$1" -type f -name "$2" -perm -u+x | head -n1)
  if [ -z "$path" ]; then
    echo "no $2 under $1: build it with bench/run-all.sh (or configure with -DVEK_BENCH=ON)" >&2
    exit 2
  fi
  echo "$path"
}
