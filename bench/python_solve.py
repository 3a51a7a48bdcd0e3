#!/usr/bin/env python3
"""A solve from Python against vfi-solution at the same settings, in turn.

    PYTHONPATH=build-python/python python3 bench/python_solve.py \
        --program build-python/solution/vfi-solution [--solver device] [--runs 7] [--set nk=2048 ...]

Each round runs vfi-solution --solver S --set ... -o FILE (its solve's wall
time from the metadata it writes) and Model(...).solve(S) (the call's wall
time, settings check and result arrays included), the order swapped every
round: in this process, or with --fresh the first solve of a new interpreter
each round, as the program's solve is the first of its process (the device
layer starts its worker threads on the first solve). Prints the medians, the spread and the Python call's
overhead against the program's solve, and checks that the two CSVs are the
same bytes.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import vfi

parser = argparse.ArgumentParser()
parser.add_argument("--program", required=True, help="vfi-solution to compare against")
parser.add_argument("--solver", default="device", choices=["device", "host"])
parser.add_argument("--runs", type=int, default=7)
parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE")
parser.add_argument("--fresh", action="store_true", help="each Python solve in a new interpreter")
args = parser.parse_args()

settings = dict(item.split("=", 1) for item in args.set)
model = vfi.Model(**settings)
folder = pathlib.Path(tempfile.mkdtemp())
command = [args.program, "--solver", args.solver, "-o", str(folder / "cli.csv")]
for item in args.set:
    command += ["--set", item]


def program_solve():
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return json.loads((folder / "cli.json").read_text())["solve"]["wall_time_seconds"]


FRESH = """
import sys, time, vfi
model = vfi.Model(**dict(item.split("=", 1) for item in sys.argv[2:]))
start = time.perf_counter()
result = model.solve(sys.argv[1])
print(time.perf_counter() - start, result.wall_seconds)
"""


class Timed:
    def __init__(self, wall_seconds):
        self.wall_seconds = wall_seconds


def python_solve():
    if args.fresh:
        run = subprocess.run([sys.executable, "-c", FRESH, args.solver, *args.set], check=True, capture_output=True,
                             text=True)
        call, inner = map(float, run.stdout.split())
        return call, Timed(inner)
    start = time.perf_counter()
    result = model.solve(args.solver)
    call = time.perf_counter() - start
    return call, result


program_solve()  # warm-up: page cache, the device layer's threads
python_solve()
cli, py, inner = [], [], []
for round in range(args.runs):
    if round % 2 == 0:
        cli.append(program_solve())
        call, result = python_solve()
    else:
        call, result = python_solve()
        cli.append(program_solve())
    py.append(call)
    inner.append(result.wall_seconds)
model.solve(args.solver).to_files(folder / "python.csv")
same = (folder / "python.csv").read_bytes() == (folder / "cli.csv").read_bytes()


def row(name, values):
    return f"| {name} | {statistics.median(values):.4f} | {min(values):.4f} | {max(values):.4f} |"


where = "a new interpreter each round" if args.fresh else "this process"
print(f"{args.solver} solve, settings {settings or 'the defaults'}, {args.runs} rounds in turn, Python in {where}")
print("| solve | median s | min s | max s |")
print("|---|---|---|---|")
print(row("vfi-solution (its solve, from the metadata)", cli))
print(row("Python Model.solve() call", py))
print(row("Python, the solve inside the call", inner))
overhead = [p / c - 1 for p, c in zip(py, cli)]
print(f"overhead of the call against the program's solve, round by round: median {statistics.median(overhead):+.2%}"
      f" (min {min(overhead):+.2%}, max {max(overhead):+.2%})")
print(f"the CSVs are the same bytes: {same}")
