#!/usr/bin/env bash
# Every tool answers --help (and -h) with its usage on standard output and exit status 0, also
# with other arguments beside it, and opens nothing: a file named "--help" is not read.
#   every_tool_answers_help.sh TOOL...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "not a movie" > --help
failures=0
for tool in "$@"; do
  name=$(basename "$tool")
  for args in "--help" "-h" "some.mp4 --help" "--help --no-such-option"; do
    # shellcheck disable=SC2086
    out=$("$tool" $args 2>"$work/err")
    status=$?
    if [[ $status -ne 0 || $out != "usage: $name "* || -s $work/err ]]; then
      echo "FAIL: $name $args: status $status, stdout '$out', stderr '$(cat "$work/err")'"
      failures=$((failures + 1))
    fi
  done
done
if ((failures > 0)); then exit 1; fi
echo "ok: $# tools"
