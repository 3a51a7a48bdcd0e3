#!/usr/bin/env bash
# A rank that fails ends the whole job, within a time limit, with a message
# naming the rank and what failed; no file is created, and an existing pair
# at -o stays as it was. Refused starts end before the solve.
# Usage: failures_test.sh CASE PROGRAM MPIRUN
#   CASE: fault (an injected device fault on one rank), allocation (a failed
#   device allocation on one rank), killed (a rank killed mid-solve; PROGRAM
#   must not converge), blocks (more ranks than blocks), host (the host
#   solver on more than one rank), sweep (--sweep on more than one rank), unwritable (rank 0 cannot write -o;
#   PROGRAM must not converge, so that only a check before the solve ends
#   it in time), interrupted (SIGTERM or SIGINT to mpirun, or SIGTERM to rank 0, while rank 0
#   writes the pair, held there by an injected pause)
set -euo pipefail
case=$1
program=$2
mpirun=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
limit=60
mpi=("$mpirun" --oversubscribe --bind-to none)

# An existing pair at -o.
echo "old csv" >"$dir/kept.csv"
echo "old json" >"$dir/kept.json"

# Runs the job; it must fail within the limit with stderr matching every pattern.
expect_failure() {
  local -n patterns=$1
  shift
  local status=0
  local start=$SECONDS
  timeout --kill-after=10 "$limit" "$@" >"$dir/out" 2>"$dir/err" || status=$?
  if [ $((SECONDS - start)) -ge "$limit" ]; then
    cat "$dir/err"; echo "FAILED: the job did not end within ${limit}s"; exit 1
  fi
  if [ "$status" -eq 0 ]; then
    cat "$dir/out" "$dir/err"; echo "FAILED: the job succeeded"; exit 1
  fi
  for p in "${patterns[@]}"; do
    grep -Eq "$p" "$dir/err" || { cat "$dir/err"; echo "FAILED: no message matching '$p'"; exit 1; }
  done
  echo "ended with status $status: $(grep -E "${patterns[0]}" "$dir/err" | head -1)"
}

check_files() {
  [ "$(cat "$dir/kept.csv")" = "old csv" ] && [ "$(cat "$dir/kept.json")" = "old json" ] ||
    { echo "FAILED: the existing pair was changed"; exit 1; }
  local left
  left=$(cd "$dir" && ls -A | grep -v -x -e kept.csv -e kept.json -e out -e err || true)
  [ -z "$left" ] || { echo "FAILED: files left behind: $left"; exit 1; }
}

solve=("$program" --solver device)
case $case in
  fault)
    want=("rank 1 of 3: the device solve failed" "injected fault")
    expect_failure want "${mpi[@]}" -n 1 "${solve[@]}" -o "$dir/kept.csv" : \
      -n 1 -x VFI_DEVICE_FAULT=launch:40 "${solve[@]}" -o "$dir/kept.csv" : -n 1 "${solve[@]}" -o "$dir/kept.csv"
    ;;
  allocation)
    want=("rank 2 of 3: the device solve failed" "deviceMalloc failed")
    expect_failure want "${mpi[@]}" -n 2 "${solve[@]}" -o "$dir/new.csv" : \
      -n 1 -x VFI_DEVICE_FAULT=malloc:4 "${solve[@]}" -o "$dir/new.csv"
    ;;
  killed)
    # Rank 1 is killed a second into a solve that does not converge.
    want=("rank 1" "signal 9")
    expect_failure want "${mpi[@]}" -n 1 "${solve[@]}" -o "$dir/kept.csv" : \
      -n 1 sh -c '(sleep 1; kill -9 $$) & exec "$@"' sh "${solve[@]}" -o "$dir/kept.csv" : \
      -n 2 "${solve[@]}" -o "$dir/kept.csv"
    ;;
  blocks)
    want=("4 ranks cannot share the 3 blocks")
    expect_failure want "${mpi[@]}" -n 4 "${solve[@]}" -o "$dir/new.csv"
    ;;
  host)
    want=("the host solver runs as one process")
    expect_failure want "${mpi[@]}" -n 2 "$program" --solver host -o "$dir/new.csv"
    ;;
  sweep)
    want=("vfi-solution: --sweep runs its solves in one process, not split across 2 ranks")
    expect_failure want "${mpi[@]}" -n 2 "$program" --sweep beta=0.9,0.95 -o "$dir/new.csv"
    check_files
    ;;
  unwritable)
    want=("^vfi-solution: rank 0 of 2: cannot create a file in $dir/missing")
    expect_failure want "${mpi[@]}" -n 2 "${solve[@]}" -o "$dir/missing/new.csv"
    ;;
  interrupted)
    # Open MPI's mpirun (4.1) answers SIGTERM or SIGINT by sending the ranks
    # SIGCONT, a second later SIGTERM, and SIGKILL at once after it: rank 0
    # may or may not run its handler in between. What holds either way: the
    # job fails, long before the write's 30-second pause would have ended,
    # and the old pair stays (the pause comes before the renames). Where rank
    # 0 said it abandoned the write, its temporaries are gone. A rank sent
    # SIGTERM itself has the time: it removes its temporaries, says so, and
    # the job ends. Each rank writes its stderr to a file of its own, since
    # mpirun may drop a rank's last lines while it ends the job.
    logs=$(mktemp -d)
    trap 'rm -rf "$dir" "$logs"' EXIT
    for target in mpirun-TERM mpirun-INT rank0-TERM; do
      signal=${target#*-}
      rm -f "$logs"/*
      "${mpi[@]}" -n 2 -x VFI_FILES_PAUSE=written:30000 \
        sh -c 'echo $$ >"$0.pid.$OMPI_COMM_WORLD_RANK"; exec "$@" 2>"$0.$OMPI_COMM_WORLD_RANK"' "$logs/err" \
        "${solve[@]}" -o "$dir/kept.csv" >"$dir/out" 2>"$dir/err" &
      job=$!
      for _ in $(seq 300); do
        compgen -G "$dir/kept.csv.??????" >/dev/null && break
        sleep 0.1
      done
      compgen -G "$dir/kept.csv.??????" >/dev/null || { cat "$dir/err" "$logs"/err.*; echo "FAILED: no write began"; exit 1; }
      if [ "$target" = rank0-TERM ]; then kill -s TERM "$(cat "$logs/err.pid.0")"; else kill -s "$signal" "$job"; fi
      killed=$SECONDS
      status=0
      wait "$job" || status=$?
      [ "$status" -ne 0 ] || { echo "FAILED: $target: the job succeeded"; exit 1; }
      [ $((SECONDS - killed)) -lt 25 ] || { echo "FAILED: $target: the write waited for its pause"; exit 1; }
      said=no
      grep -q "^vfi-solution: rank 0 of 2: interrupted while writing $dir/kept.csv, $dir/kept.json" "$logs/err.0" && said=yes
      if [ "$said" = no ]; then
        [ "$target" != rank0-TERM ] ||
          { cat "$dir/err" "$logs"/err.*; echo "FAILED: $target: no message naming rank 0 and the files"; exit 1; }
        # Killed before its handler ran: the temporaries may remain.
        rm -f "$dir"/kept.csv.??????
      fi
      check_files
      echo "SIG$signal to ${target%-*}: ended with status $status, the old pair kept, rank 0 said it abandoned the write: $said"
    done
    ;;
  *)
    echo "unknown case $case"; exit 2
    ;;
esac
check_files
