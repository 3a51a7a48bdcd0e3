#!/usr/bin/env bash
# Only rank 0 writes, so only rank 0 checks its outputs: a job whose other
# ranks cannot see rank 0's folder (a node-local one; here another -o for
# them, in a folder that does not exist) solves and writes rank 0's pair.
# Usage: writing_rank_test.sh PROGRAM MPIRUN
set -euo pipefail
program=$1
mpirun=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/rank0"
timeout --kill-after=10 120 "$mpirun" --oversubscribe --bind-to none \
  -n 1 "$program" --solver device -o "$dir/rank0/sol.csv" : \
  -n 2 "$program" --solver device -o "$dir/elsewhere/sol.csv" >"$dir/out" 2>"$dir/err" ||
  { cat "$dir/err"; echo "FAILED: the job failed"; exit 1; }
[ "$(ls -A "$dir/rank0")" = "$(printf 'sol.csv\nsol.json')" ] ||
  { ls -A "$dir/rank0"; echo "FAILED: rank 0's folder does not hold the pair alone"; exit 1; }
[ ! -e "$dir/elsewhere" ] || { echo "FAILED: the other ranks' folder was made"; exit 1; }
grep -q "^Written: $dir/rank0/sol.csv" "$dir/out" || { cat "$dir/out"; echo "FAILED: no summary"; exit 1; }
echo "rank 0 wrote the pair; the other ranks' -o was not looked at"
