#!/usr/bin/env bash
# Every fuzz target of the tree is one of the build's list, which scripts/fuzz
# and the fuzz_run_* tests run, and scripts/fuzz and the README name it: a
# target built and run apart, or left unnamed, is fuzzed by nobody.
#
#   fuzz_targets_listed.sh ROOT NAME=SOURCE...
set -euo pipefail
root=$1
shift
declare -A listed=()
names=()
for pair in "$@"; do
  listed[${pair#*=}]=1
  names+=("${pair%%=*}")
done
faults=0

# A definition of the entry point: its line does not end in ";".
while IFS= read -r file; do
  if [[ -z ${listed[$file]:-} ]]; then
    echo "$file defines a fuzz target that is not declared with corvella_fuzz_target"
    faults=$((faults + 1))
  fi
done < <(grep -rlE --include='*.cpp' --exclude-dir='build*' --exclude-dir=.git \
  'LLVMFuzzerTestOneInput\([^;]*$' "$root")

# The README's paragraph on scripts/fuzz names each in backquotes, and so
# does the script's own head.
readme=$(awk '/^`scripts\/fuzz /{on=1} on && /^$/{exit} on' "$root/README.md")
usage=$(awk 'NR>1 && !/^#/{exit} NR>1' "$root/scripts/fuzz")
for name in "${names[@]}"; do
  if [[ $readme != *"\`$name\`"* ]]; then
    echo "the README's paragraph on scripts/fuzz does not name the fuzz target $name"
    faults=$((faults + 1))
  fi
  if [[ ! $usage =~ [^a-z_]${name}[^a-z_] ]]; then
    echo "the head of scripts/fuzz does not name the fuzz target $name"
    faults=$((faults + 1))
  fi
done
if [[ $faults -gt 0 ]]; then
  exit 1
fi
echo "${#names[@]} fuzz targets, each declared and named"
