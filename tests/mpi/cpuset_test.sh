#!/usr/bin/env bash
# Each rank's default device workers are the cores of its affinity mask
# shared out among the ranks of the node with the same mask: inside a CPU
# set (taskset here, a scheduler's cpuset on a cluster) the ranks of a job
# started with --bind-to none share that set, not the machine's cores.
# Skipped (status 77) where the process may run on fewer than 6 cores.
# Usage: cpuset_test.sh PROGRAM MPIRUN
set -euo pipefail
program=$1
mpirun=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mapfile -t allowed < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
if [ "${#allowed[@]}" -lt 6 ]; then
  echo "SKIPPED: ${#allowed[@]} usable cores, 6 needed"
  exit 77
fi
# cores in the set, ranks, the workers each rank takes
cases=("6 3 2" "5 2 2" "4 4 1" "1 2 1")
for c in "${cases[@]}"; do
  read -r cores ranks want <<<"$c"
  set_list=$(IFS=,; echo "${allowed[*]:0:$cores}")
  timeout --kill-after=10 120 taskset -c "$set_list" "$mpirun" -n "$ranks" --oversubscribe --bind-to none \
    "$program" --solver device -o "$dir/sol.csv" >"$dir/out" 2>&1 ||
    { cat "$dir/out"; echo "FAILED: $ranks ranks on $cores cores"; exit 1; }
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1]))
want = [int(sys.argv[3])] * int(sys.argv[2])
assert d["device_workers_per_rank"] == want, (d["device_workers_per_rank"], want)' \
    "$dir/sol.json" "$ranks" "$want" || { echo "FAILED: $ranks ranks on $cores cores"; exit 1; }
  echo "$ranks ranks on $cores cores: $want workers each"
done
