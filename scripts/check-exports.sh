#!/usr/bin/env bash
# Fails when a shared library exports a defined symbol outside its public namespaces.
#   check-exports.sh LIBRARY NAMESPACE...
set -euo pipefail
lib=$1; shift
allowed=$(printf '%s::|' "$@")
allowed="(${allowed%|})"
stray=$(nm -DC --defined-only "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' \
  | grep -Ev "^(typeinfo for |typeinfo name for |vtable for )?${allowed}" \
  | grep -Ev '^(_edata|_end|__bss_start|_init|_fini)$' || true)
if [ -n "$stray" ]; then
  echo "$lib exports symbols outside $*:"; echo "$stray"; exit 1
fi
echo "$lib exports only $*"
