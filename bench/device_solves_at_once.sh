#!/usr/bin/env bash
# What the machine itself takes from the device kernels on every core: one
# device solve on one worker alone (the fastest of three), then one such
# solve per core, all at once, as separate processes. Their mean and slowest
# against the one alone bound what any hand-out of the blocks can reach on
# all cores; bench_device_solve measures the same for the host solve.
# The solves are compared by the wall time each reports of its solve, which
# is what bench_device_solve times; the whole processes, which also start up
# and write the solution, follow on a line of their own.
# Usage: bench/device_solves_at_once.sh [solves at once, default: the cores] [program]
# The program defaults to build/solution/vfi-solution; name another build's
# (such as one with -DVFI_DEVICE_SEARCH=warm) to measure its solves.
set -euo pipefail
cd "$(dirname "$0")/.."
solver=${2:-build/solution/vfi-solution}
[[ -x "$solver" ]] || { echo "build $solver first (the README's first command)" >&2; exit 1; }
at_once=${1:-$(nproc)}
[[ "$at_once" =~ ^[1-9][0-9]*$ ]] || { echo "solves at once: a whole number from 1, not '$at_once'" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Prints the solve's wall time as the solve reports it in its metadata, in
# seconds, then the process's, in microseconds.
timed_solve() {
  local start end solve
  start=$(date +%s%N)
  VFI_DEVICE_WORKERS=1 "$solver" --solver device -o "$out/$1.csv" >/dev/null
  end=$(date +%s%N)
  solve=$(sed -n 's/.*"wall_time_seconds": *\([0-9.eE+-]*\).*/\1/p' "$out/$1.json")
  [[ -n "$solve" ]] || { echo "no wall_time_seconds in $out/$1.json" >&2; exit 1; }
  echo "$solve $(((end - start) / 1000))"
}

for k in 1 2 3; do
  timed_solve "alone$k" >"$out/alone$k.times"
done
for k in $(seq "$at_once"); do
  timed_solve "at-once$k" >"$out/at-once$k.times" &
done
wait
cat "$out"/alone*.times | awk -v n="$at_once" -v at_once="$(cat "$out"/at-once*.times)" '
  NR == 1 || $1 < solve { solve = $1 }
  NR == 1 || $2 < process { process = $2 }
  END {
    m = split(at_once, t, /[ \n]+/)
    for (k = 1; k < m; k += 2) {
      sum += t[k]; if (t[k] > slowest) slowest = t[k]
      psum += t[k + 1]; if (t[k + 1] > pslowest) pslowest = t[k + 1]
    }
    printf "one device solve on one worker alone: %.3f s (the whole process %.3f s)\n", solve, process / 1e6
    printf "%d at once: x%.2f (mean), x%.2f (slowest) of one alone\n", n, sum / n / solve, slowest / solve
    printf "as whole processes: x%.2f (mean), x%.2f (slowest)\n", psum / n / process, pslowest / process
  }'
