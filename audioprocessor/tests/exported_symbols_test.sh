#!/usr/bin/env bash
# Checks that the shared library exports its processor interface and nothing else: no symbol of
# the processing library, the facade or the standard library it instantiates.
set -euo pipefail
lib="$1"
symbols=$(nm -DC --defined-only "$lib" | cut -d' ' -f3-)
if [[ -z "$symbols" ]]; then
  echo "no exported symbols in $lib"
  exit 1
fi
allowed='^((typeinfo|typeinfo name|vtable) for )?vekaudioprocessor::([A-Za-z_]+|operator[=!]=)(::|\(| |$)'
leaks=$(grep -Ev "$allowed" <<<"$symbols" || true)
if [[ -n "$leaks" ]]; then
  echo "symbols outside the exported interface:"
  echo "$leaks"
  exit 1
fi
for required in 'vekaudioprocessor::CreateProcessor()' 'vekaudioprocessor::SpatialProcessorInit()' \
                'vekaudioprocessor::ISpatialProcessor::Version()' \
                'vtable for vekaudioprocessor::IStream' \
                'vekaudioprocessor::LoudspeakerConfig::SetLayout(char const*)'; do
  grep -Fxq "$required" <<<"$symbols" || { echo "missing export: $required"; exit 1; }
done
if grep -q spatialprocessorint <<<"$symbols"; then echo "facade leaked"; exit 1; fi
echo "$(wc -l <<<"$symbols") exported symbols, all in the interface"
