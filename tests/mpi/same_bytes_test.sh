#!/usr/bin/env bash
# The device solve split across 1 to 4 ranks, with several device workers
# per rank, writes the same bytes as the solve started without mpirun.
# Usage: same_bytes_test.sh PROGRAM MPIRUN
set -euo pipefail
program=$1
mpirun=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Every run ends within this many seconds or fails.
limit=120
run() { timeout --kill-after=10 "$limit" "$@" >"$dir/out" 2>&1 || { cat "$dir/out"; echo "FAILED: $*"; exit 1; }; }

run "$program" --solver device -o "$dir/alone.csv"
for ranks in 1 2 3 4; do
  for workers in 1 2 3; do
    name="$dir/r${ranks}w${workers}.csv"
    run "$mpirun" -n "$ranks" --oversubscribe --bind-to none -x VFI_DEVICE_WORKERS="$workers" \
        "$program" --solver device -o "$name"
    cmp "$dir/alone.csv" "$name" || { echo "FAILED: $ranks ranks x $workers workers differ"; exit 1; }
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1]))
assert d["ranks"] == int(sys.argv[2]) and d["device_workers_per_rank"] == [int(sys.argv[3])] * int(sys.argv[2]), d' \
        "${name%.csv}.json" "$ranks" "$workers" || { echo "FAILED: the metadata of $ranks x $workers"; exit 1; }
  done
  echo "$ranks ranks: the same bytes"
done
# The default share of the cores, bound as mpirun binds by default.
run "$mpirun" -n 3 --oversubscribe "$program" --solver device -o "$dir/default.csv"
cmp "$dir/alone.csv" "$dir/default.csv"
echo "default workers: the same bytes"
