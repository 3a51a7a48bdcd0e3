#!/usr/bin/env bash
# What the machine itself takes from the device kernels on every core: one
# device solve on one worker alone (the fastest of three), then one such
# solve per core, all at once, as separate processes. Their mean and slowest
# against the one alone bound what any hand-out of the blocks can reach on
# all cores; bench_device_solve measures the same for the host solve.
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

# Prints the solve's wall time in microseconds.
timed_solve() {
  local start end
  start=$(date +%s%N)
  VFI_DEVICE_WORKERS=1 "$solver" --solver device -o "$out/$1.csv" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

alone=
for k in 1 2 3; do
  t=$(timed_solve "alone$k")
  [[ -z "$alone" || "$t" -lt "$alone" ]] && alone=$t
done
for k in $(seq "$at_once"); do
  timed_solve "at-once$k" >"$out/at-once$k.us" &
done
wait
sum=0 slowest=0
for k in $(seq "$at_once"); do
  t=$(<"$out/at-once$k.us")
  sum=$((sum + t))
  ((t > slowest)) && slowest=$t
done
awk -v alone="$alone" -v sum="$sum" -v n="$at_once" -v slowest="$slowest" 'BEGIN {
  printf "one device solve on one worker alone: %.3f s\n", alone / 1e6
  printf "%d at once: x%.2f (mean), x%.2f (slowest) of one alone\n", n, sum / n / alone, slowest / alone
}'
