#!/usr/bin/env bash
# Settings chosen at run time in a job of ranks: rank 0 reads them and every
# rank solves with them. The configured vfi-solution given --set (or
# --settings) split across 1 to 4 ranks writes the bytes of REFERENCE, a build
# configured with those settings, solving alone; a refused value ends every
# rank with status 2 and one message.
# Usage: set_same_bytes_test.sh REFERENCE PROGRAM MPIRUN NAME=VALUE...
set -euo pipefail
reference=$1
program=$2
mpirun=$3
shift 3
sets=()
for assignment in "$@"; do sets+=(--set "$assignment"); done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
limit=120
run() { timeout --kill-after=10 "$limit" "$@" >"$dir/out" 2>&1 || { cat "$dir/out"; echo "FAILED: $*"; exit 1; }; }

run "$reference" --solver device -o "$dir/reference.csv"
for ranks in 1 2 3 4; do
  run "$mpirun" -n "$ranks" --oversubscribe --bind-to none "$program" --solver device "${sets[@]}" -o "$dir/set$ranks.csv"
  cmp "$dir/reference.csv" "$dir/set$ranks.csv" || { echo "FAILED: --set with $ranks ranks differs"; exit 1; }
  echo "$ranks ranks with --set: the same bytes"
done
run "$mpirun" -n 3 --oversubscribe --bind-to none "$program" --solver device --settings "$dir/set1.json" -o "$dir/again.csv"
cmp "$dir/reference.csv" "$dir/again.csv" || { echo "FAILED: --settings with 3 ranks differs"; exit 1; }
echo "3 ranks with --settings: the same bytes"

status=0
timeout --kill-after=10 "$limit" "$mpirun" -n 3 --oversubscribe --bind-to none \
    "$program" --solver device "${sets[@]}" --set beta=1.5 -o "$dir/refused.csv" >"$dir/out" 2>&1 || status=$?
refusals=$(grep -c "beta=1.5 is refused: beta must lie strictly between 0 and 1" "$dir/out" || true)
if [[ $status -ne 2 || $refusals -ne 1 || -e "$dir/refused.csv" ]]; then
  cat "$dir/out"
  echo "FAILED: a refused --set in a job: status $status (expected 2), $refusals messages (expected 1)"
  exit 1
fi
echo "a refused --set: status 2, one message, nothing written"
