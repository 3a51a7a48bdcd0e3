#!/usr/bin/env python3
"""Plot a solution written by vfi-solution: the value function and the policy.

Usage: scripts/plot-solution.py SOLUTION.csv [-o PLOT.png]

Reads the CSV and, when it exists, the metadata JSON beside it (SOLUTION.json)
for the title; a JSON whose recorded size and FNV-1a checksum of the CSV are
not those of the CSV belongs to another run and is refused. Writes a picture
(by default SOLUTION.png; the format from the extension: png, pdf, svg, ...)
through a temporary beside it, renamed over the target once complete, with
four panels, one line per productivity level in each: the value function
against capital; next period's capital against capital, with the 45-degree
line; the policy's distance from that line, k' - k, where the levels separate,
with a mark where it crosses zero from above (the stochastic steady state of
the level); and the Euler-equation errors, log10|1 - c_hat/c|, against capital.
Runs with any python3 that has matplotlib and numpy (Debian's
python3-matplotlib serves /usr/bin/python3; elsewhere pip install matplotlib),
and names the interpreter that lacks them otherwise.
"""
import os
import sys

# The shared helpers sit beside this script, or in share/vfi of an installed tree.
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "vfi")]
import plot_support  # noqa: E402

np = plt = None  # numpy and matplotlib.pyplot, once import_plotting has run

COLUMNS = ("k_index", "k", "z_index", "z", "value", "policy_index", "k_next", "consumption",
           "euler_error_log10")


def import_plotting():
    """numpy and matplotlib.pyplot into this module, or a message naming what is missing."""
    global np, plt
    np, plt = plot_support.import_plotting()


def optional_number(text):
    text = text.decode() if isinstance(text, bytes) else text
    return float(text) if text.strip() else float("nan")


def read_solution(path):
    with open(path, encoding="ascii") as f:
        header = f.readline().strip()
    if tuple(header.split(",")) != COLUMNS:
        raise ValueError(f"{path}: not a vfi-solution CSV (header '{header}')")
    # The last column is empty where the Euler errors are undefined (eta 0).
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2,
                      converters={len(COLUMNS) - 1: optional_number})
    if data.shape[0] == 0:
        raise ValueError(f"{path}: no rows")
    solution = {name: data[:, i] for i, name in enumerate(COLUMNS)}
    # A column of NaN (a failed solve) would draw an empty panel.
    for name in ("k", "value", "k_next"):
        if not np.isfinite(solution[name]).any():
            raise ValueError(f"{path}: no finite number in column {name}, nothing to plot")
    return solution


field = plot_support.field


def check_metadata(meta, path):
    """Every field the title reads, of the type it reads."""
    number = (int, float)
    field(meta, path, "solver", kinds=(str,))
    field(meta, path, "solve", "steps", kinds=(int,))
    field(meta, path, "solve", "converged", kinds=(bool,))
    if meta.get("device") is not None:
        field(meta, path, "device", kinds=(str,))
    for name in ("eta", "beta", "alpha", "delta", "mu", "rho", "sigma", "tol"):
        field(meta, path, "settings", name, kinds=number)
    for name in ("nk", "nz", "howard"):
        field(meta, path, "settings", name, kinds=(int,))
    field(meta, path, "settings", "maxtype", kinds=(str,))
    if meta.get("euler_errors") is not None:
        field(meta, path, "euler_errors", "defined", kinds=(bool,))
        for name in ("max_log10", "mean_log10"):
            field(meta, path, "euler_errors", name, kinds=(int, float, type(None)))


def metadata_beside(csv_path):
    """The JSON beside the CSV, checked to describe this very CSV, or None."""
    base = csv_path[:-4] if csv_path.endswith(".csv") else csv_path
    path = base + ".json"
    if not os.path.exists(path):
        return None
    meta = plot_support.read_json(path)
    recorded_bytes = field(meta, path, "csv", "bytes", kinds=(int,))
    recorded_hash = field(meta, path, "csv", "fnv1a64", kinds=(str,))
    with open(csv_path, "rb") as f:
        data = f.read()
    actual_hash = plot_support.fnv1a64(data)
    if recorded_bytes != len(data) or recorded_hash.lower() != actual_hash:
        raise ValueError(f"{path} does not belong to {csv_path}: it records a CSV of {recorded_bytes} "
                         f"bytes with FNV-1a {recorded_hash}, {csv_path} has {len(data)} bytes with "
                         f"FNV-1a {actual_hash} (remove or replace the JSON to plot the CSV)")
    check_metadata(meta, path)
    return meta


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
    e = meta.get("euler_errors") or {}
    if e.get("defined") is False:
        run += ", Euler errors undefined (eta 0)"
    else:
        # Either figure may be null on its own (no interior state, or an edited JSON).
        figures = [f"{name} {e[key]:.2f}" for name, key in (("max", "max_log10"), ("mean", "mean_log10"))
                   if e.get(key) is not None]
        if figures:
            run += ", Euler errors log10 " + " ".join(figures)
    settings = (f"nk={s['nk']}, nz={s['nz']}, eta={s['eta']:g}, beta={s['beta']:g}, "
                f"alpha={s['alpha']:g}, delta={s['delta']:g}, mu={s['mu']:g}, rho={s['rho']:g}, "
                f"sigma={s['sigma']:g}, tol={s['tol']:.3g}, maxtype={s['maxtype']}, "
                f"howard={s['howard']}")
    return f"Growth model solution ({run})\n{settings}"


def steady_states(k, net):
    """Where net investment crosses zero from above, the stochastic steady
    state of a level: the grid points the policy keeps in place (k' = k), or
    else the crossing between two neighbours, by linear interpolation. Below
    it capital grows, above it capital shrinks."""
    fixed = k[net == 0.0]
    if fixed.size > 0:
        return fixed.min(), fixed.max()
    above = net > 0
    down = np.nonzero(above[:-1] & (net[1:] < 0))[0]
    if down.size == 0:
        return None
    i = down[0]
    k_star = k[i] + net[i] / (net[i] - net[i + 1]) * (k[i + 1] - k[i])
    return k_star, k_star


def plot(solution, meta, save):
    z_index = solution["z_index"].astype(int)
    levels = sorted(set(z_index))
    nk = int(solution["k_index"].max()) + 1
    fig, ((ax_v, ax_g), (ax_d, ax_e)) = plt.subplots(2, 2, figsize=(14, 10), constrained_layout=True)
    colors = plt.cm.viridis(np.linspace(0.0, 0.85, len(levels)))
    for color, j in zip(colors, levels):
        rows = z_index == j
        label = f"z = {solution['z'][rows][0]:.4f} (index {j})"
        k_level = solution["k"][rows]
        net = solution["k_next"][rows] - k_level
        ax_v.plot(k_level, solution["value"][rows], color=color, label=label)
        ax_g.plot(k_level, solution["k_next"][rows], color=color, label=label)
        ax_d.plot(k_level, net, color=color, label=label)
        steady = steady_states(k_level, net)
        if steady is not None:
            low, high = steady
            where = f"{low:.4f}" if low == high else f"{low:.4f} .. {high:.4f}"
            ax_d.plot([low, high], [0.0, 0.0], marker="o", color=color, markeredgecolor="black",
                      linewidth=3, label=f"steady state: k = {where}")
        # States whose policy or next policy sits at a grid end have no error (NaN): gaps.
        ax_e.plot(k_level, solution["euler_error_log10"][rows], color=color, label=label,
                  linewidth=0.8)
    k = solution["k"]
    ax_g.plot([k.min(), k.max()], [k.min(), k.max()], color="0.4", linestyle="--",
              linewidth=1, label="45-degree line: k' = k")
    ax_v.set(title="Value function", xlabel="capital k", ylabel="value V(k, z)")
    ax_g.set(title="Policy function", xlabel="capital k", ylabel="next period's capital k'(k, z)")
    # k' lies so close to k that the lines of the policy panel overlap; their
    # distance from the 45-degree line shows where each level's capital goes.
    ax_d.axhline(0.0, color="0.4", linestyle="--", linewidth=1, label="k' = k")
    ax_d.set(title="Policy minus the 45-degree line, steady states marked", xlabel="capital k",
             ylabel="net investment k'(k, z) - k")
    undefined = meta is not None and (meta.get("euler_errors") or {}).get("defined") is False
    ax_e.set(title="Euler-equation errors" + (": undefined at eta 0" if undefined else ""),
             xlabel="capital k", ylabel="log10 |1 - c_hat / c|")
    for ax in (ax_v, ax_g, ax_d, ax_e):
        ax.grid(True, alpha=0.3)
        ax.legend(loc="best", fontsize="small")
    fig.suptitle(title_of(meta, nk, len(levels)), fontsize="medium")
    save(fig, dpi=110)
    plt.close(fig)


def draw(csv_path, save):
    import_plotting()
    plot(read_solution(csv_path), metadata_beside(csv_path), save)


def main(argv):
    return plot_support.run_command(argv, "plot-solution",
                                    "Plot a vfi-solution CSV (a PNG unless -o names another format).", "csv",
                                    "the CSV written by vfi-solution -o", ".csv",
                                    "picture to write, its format from its extension "
                                    "(default: the CSV's name with .png)", draw)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
