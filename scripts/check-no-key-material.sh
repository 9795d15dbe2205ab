#!/usr/bin/env bash
# Fails when a program or library we ship holds a private key's PEM label, or when a tracked
# source file holds a PEM block of any kind. Keys come from the user's configuration only;
# tests make theirs at run time in the build tree.
#   check-no-key-material.sh SOURCE_ROOT BINARY...
set -euo pipefail
root=$1; shift
# Spelled in two pieces so that this script does not match itself.
label="PRIVATE"" KEY"
block="-----""BEGIN"
status=0
for binary in "$@"; do
  if strings -a "$binary" | grep -q "$label"; then
    echo "$binary holds \"$label\""; status=1
  fi
done
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  found=$(git -C "$root" grep -l -e "$block" || true)
else
  found=$(grep -rl --exclude-dir=build -e "$block" "$root" || true)
fi
if [[ -n $found ]]; then
  echo "PEM blocks in the sources:"; echo "$found"; status=1
fi
[[ $status -eq 0 ]] && echo "no key material in $# binaries or the sources"
exit $status
