#!/usr/bin/env bash
# bench/split_ranks refuses malformed arguments with one usage error (status
# 2, no traceback) before it builds or runs anything.
# Usage: split_ranks_arguments_test.sh SCRIPT
set -euo pipefail
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cases=("--sizes 2048" "--sizes 2048x" "--sizes 64x4,,128x4" "--sizes 0x4" "--sizes 64xfour"
       "--splits 3" "--splits 3x5x1" "--splits 2x-1" "--rounds 0" "--rounds -2" "--rounds two"
       "--max-steps -1")
for c in "${cases[@]}"; do
  read -r -a args <<<"$c"
  status=0
  python3 "$script" --base "$dir/none" --out "$dir/out" "${args[@]}" >"$dir/stdout" 2>"$dir/stderr" || status=$?
  [ "$status" -eq 2 ] || { cat "$dir/stderr"; echo "FAILED: '$c' ended with status $status"; exit 1; }
  ! grep -q Traceback "$dir/stderr" && tail -1 "$dir/stderr" | grep -q "^split_ranks: error: argument ${args[0]}:" ||
    { cat "$dir/stderr"; echo "FAILED: '$c' is not a usage error naming its option"; exit 1; }
  [ ! -e "$dir/out" ] || { echo "FAILED: '$c' made the output folder"; exit 1; }
done
echo "${#cases[@]} malformed arguments refused"
