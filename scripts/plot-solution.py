#!/usr/bin/python3
"""Plot a solution written by vfi-solution: the value function and the policy.

Usage: scripts/plot-solution.py SOLUTION.csv [-o PLOT.png]

Reads the CSV and, when it exists, the metadata JSON beside it (SOLUTION.json)
for the title. Writes a PNG (by default SOLUTION.png) with three panels, one
line per productivity level in each: the value function against capital;
next period's capital against capital, with the 45-degree line; and the
policy's distance from that line, k' - k, where the levels separate.
Needs Debian's python3-matplotlib, hence /usr/bin/python3 rather than
whatever python3 is first on the PATH.
"""
import argparse
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

COLUMNS = ("k_index", "k", "z_index", "z", "value", "policy_index", "k_next", "consumption")


def read_solution(path):
    with open(path, encoding="ascii") as f:
        header = f.readline().strip()
    if tuple(header.split(",")) != COLUMNS:
        raise ValueError(f"{path}: not a vfi-solution CSV (header '{header}')")
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    if data.shape[0] == 0:
        raise ValueError(f"{path}: no rows")
    solution = {name: data[:, i] for i, name in enumerate(COLUMNS)}
    # A column of NaN (a failed solve) would draw an empty panel.
    for name in ("k", "value", "k_next"):
        if not np.isfinite(solution[name]).any():
            raise ValueError(f"{path}: no finite number in column {name}, nothing to plot")
    return solution


def metadata_beside(csv_path):
    base = csv_path[:-4] if csv_path.endswith(".csv") else csv_path
    path = base + ".json"
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def title_of(meta, nk, nz):
    if meta is None:
        return f"Growth model solution, nk={nk}, nz={nz} (no metadata found)"
    s = meta["settings"]
    run = f"{meta['solver']} solver"
    if meta.get("device"):
        run += f" on {meta['device']}"
    run += f", {meta['solve']['steps']} steps"
    if not meta["solve"].get("converged", True):
        run += " (NOT converged)"
    e = meta.get("euler_errors", {})
    if e.get("max_log10") is not None:
        run += f", Euler errors log10 max {e['max_log10']:.2f} mean {e['mean_log10']:.2f}"
    settings = (f"nk={s['nk']}, nz={s['nz']}, eta={s['eta']:g}, beta={s['beta']:g}, "
                f"alpha={s['alpha']:g}, delta={s['delta']:g}, mu={s['mu']:g}, rho={s['rho']:g}, "
                f"sigma={s['sigma']:g}, tol={s['tol']:.3g}, maxtype={s['maxtype']}, "
                f"howard={s['howard']}")
    return f"Growth model solution ({run})\n{settings}"


def plot(solution, meta, out_path):
    z_index = solution["z_index"].astype(int)
    levels = sorted(set(z_index))
    nk = int(solution["k_index"].max()) + 1
    fig, (ax_v, ax_g, ax_d) = plt.subplots(1, 3, figsize=(18, 5.5), constrained_layout=True)
    colors = plt.cm.viridis(np.linspace(0.0, 0.85, len(levels)))
    for color, j in zip(colors, levels):
        rows = z_index == j
        label = f"z = {solution['z'][rows][0]:.4f} (index {j})"
        ax_v.plot(solution["k"][rows], solution["value"][rows], color=color, label=label)
        ax_g.plot(solution["k"][rows], solution["k_next"][rows], color=color, label=label)
        ax_d.plot(solution["k"][rows], solution["k_next"][rows] - solution["k"][rows],
                  color=color, label=label)
    k = solution["k"]
    ax_g.plot([k.min(), k.max()], [k.min(), k.max()], color="0.4", linestyle="--",
              linewidth=1, label="45-degree line: k' = k")
    ax_v.set(title="Value function", xlabel="capital k", ylabel="value V(k, z)")
    ax_g.set(title="Policy function", xlabel="capital k", ylabel="next period's capital k'(k, z)")
    # k' lies so close to k that the lines of the policy panel overlap; their
    # distance from the 45-degree line shows where each level's capital goes.
    ax_d.axhline(0.0, color="0.4", linestyle="--", linewidth=1, label="k' = k")
    ax_d.set(title="Policy minus the 45-degree line", xlabel="capital k",
             ylabel="net investment k'(k, z) - k")
    for ax in (ax_v, ax_g, ax_d):
        ax.grid(True, alpha=0.3)
        ax.legend(loc="best", fontsize="small")
    fig.suptitle(title_of(meta, nk, len(levels)), fontsize="medium")
    fig.savefig(out_path, dpi=110)
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(description="Plot a vfi-solution CSV as a PNG.")
    parser.add_argument("csv", help="the CSV written by vfi-solution -o")
    parser.add_argument("-o", "--output", help="PNG to write (default: the CSV's name with .png)")
    args = parser.parse_args(argv)
    out = args.output or ((args.csv[:-4] if args.csv.endswith(".csv") else args.csv) + ".png")
    try:
        solution = read_solution(args.csv)
        meta = metadata_beside(args.csv)
        plot(solution, meta, out)
    except (OSError, ValueError, KeyError) as err:
        print(f"plot-solution: {err}", file=sys.stderr)
        return 1
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
