#!/usr/bin/env python3
"""Plot what vfi-analyse found: the stationary distribution and the impulse responses.

Usage: scripts/plot-analysis.py PREFIX.analysis.json [-o PLOT.png]

Reads the analysis JSON and the distribution and impulse-response CSVs it
lists, after checking each CSV's size and FNV-1a checksum against the JSON.
Writes a PNG (by default PREFIX.analysis.png) with three panels: the
stationary distribution's marginal of capital; the distribution by
productivity level (the mass over capital at each level); and the impulse
responses of k, y, c, i and z, in % deviations from their stationary means.
Masses are drawn as densities per unit of capital over at most 200 bins. The
settings are in the title. Runs with any python3 that has matplotlib and
numpy (Debian's python3-matplotlib serves /usr/bin/python3).
"""
import json
import os
import sys

# The shared helpers sit beside this script, or in share/vfi of an installed tree.
_here = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [_here, os.path.join(_here, os.pardir, "share", "vfi")]
import plot_support  # noqa: E402

np = plt = None  # numpy and matplotlib.pyplot, once import_plotting has run


def import_plotting():
    """numpy and matplotlib.pyplot into this module, or a message naming what is missing."""
    global np, plt
    np, plt = plot_support.import_plotting()



def read_analysis(path):
    with open(path, encoding="utf-8") as f:
        try:
            meta = json.load(f)
        except json.JSONDecodeError as err:
            raise ValueError(f"{path}: not JSON: {err}") from err
    if not isinstance(meta, dict) or meta.get("program") != "vfi-analyse":
        raise ValueError(f"{path}: not written by vfi-analyse")
    files = {}
    for entry in meta.get("files", []):
        kind = entry["path"].rsplit(".", 2)[-2]
        if kind not in ("distribution", "irf"):
            continue
        # The files lie beside the JSON, whatever the directory it was written from.
        # A name that is not UTF-8 is recorded byte for byte in path_hex.
        name = entry["path"] if "path_hex" not in entry else os.fsdecode(bytes.fromhex(entry["path_hex"]))
        csv = os.path.join(os.path.dirname(path), os.path.basename(name))
        with open(csv, "rb") as f:
            data = f.read()
        if len(data) != entry["bytes"] or plot_support.fnv1a64(data) != entry["fnv1a64"]:
            raise ValueError(f"{csv}: does not match {path} (truncated, edited or from another run)")
        files[kind] = data.decode("ascii")
    for kind in ("distribution", "irf"):
        if kind not in files:
            raise ValueError(f"{path}: lists no {kind} CSV")
    return meta, files


def table(text, header):
    lines = text.splitlines()
    if lines[0] != header:
        raise ValueError(f"unexpected header '{lines[0]}'")
    return np.loadtxt(lines[1:], delimiter=",", ndmin=2)


def title_of(meta):
    s = meta["settings"]
    d = meta["distribution"]
    bound = d["error_bound_l1"]
    accuracy = f"residual {d['residual_l1']:.2g}" + (f", error bound {bound:.2g}" if bound is not None else "")
    settings = (f"nk={s['nk']}, nz={s['nz']}, eta={s['eta']:g}, beta={s['beta']:g}, alpha={s['alpha']:g}, "
                f"delta={s['delta']:g}, mu={s['mu']:g}, rho={s['rho']:g}, sigma={s['sigma']:g}")
    return f"Stationary distribution ({d['method']}, {accuracy}) and impulse responses\n{settings}"


def plot(meta, files, out_path):
    dist = table(files["distribution"], "k_index,k,z_index,z,mass")
    irf = table(files["irf"], "t,k,y,c,i,z")
    nk, nz = meta["settings"]["nk"], meta["settings"]["nz"]
    k = dist[:, 1].reshape(nk, nz)[:, 0]
    z = dist[:, 3].reshape(nk, nz)[0, :]
    mass = dist[:, 4].reshape(nk, nz)
    # Only the capital range that carries mass, with a margin.
    carried = np.nonzero(mass.sum(axis=1) > 1e-12)[0]
    lo, hi = carried[0], carried[-1]
    margin = max(1, (hi - lo) // 10)
    lo, hi = max(0, lo - margin), min(nk - 1, hi + margin)
    view = slice(lo, hi + 1)
    fig, (ax_m, ax_z, ax_r) = plt.subplots(1, 3, figsize=(16, 5))
    # Masses drawn as densities per unit of capital over at most 200 bins of
    # the range: a fine grid's masses alternate from point to point with the
    # policy's rounding to the grid, and a density reads the same at every nk.
    edges = np.linspace(k[lo], k[hi], min(hi - lo + 1, 200) + 1)
    centres = (edges[:-1] + edges[1:]) / 2
    width = edges[1] - edges[0]

    def density(column_mass):
        return np.histogram(k[view], bins=edges, weights=column_mass[view])[0] / width

    ax_m.plot(centres, density(mass.sum(axis=1)), color="black")
    ax_m.axvline(meta["moments"]["k"]["mean"], color="tab:red", linestyle="--", label="mean")
    ax_m.axvline(meta["steady_state"]["deterministic_capital"], color="tab:blue", linestyle=":",
                 label="deterministic steady state")
    ax_m.set_title("Marginal of capital")
    ax_m.set_xlabel("capital k")
    ax_m.set_ylabel("density (mass per unit of k)")
    colours = plt.cm.viridis(np.linspace(0, 1, nz))
    for j in range(nz):
        if mass[:, j].sum() > 1e-9:
            ax_z.plot(centres, density(mass[:, j]), color=colours[j], label=f"z = {z[j]:.4f}")
    ax_z.set_title("By productivity level")
    ax_z.set_xlabel("capital k")
    ax_z.set_ylabel("density (mass per unit of k)")
    for column, name in ((1, "k"), (2, "y"), (3, "c"), (4, "i"), (5, "z")):
        ax_r.plot(irf[:, 0], irf[:, column], label=name)
    ax_r.axhline(0, color="grey", linewidth=0.8)
    ax_r.set_title(f"Impulse responses: {meta['impulse_response']['shock']}")
    ax_r.set_xlabel("period")
    ax_r.set_ylabel("% deviation from the stationary mean")
    for ax in (ax_m, ax_z, ax_r):
        ax.grid(True, alpha=0.3)
        ax.legend(loc="best", fontsize="small", ncol=2 if ax is ax_z and nz > 8 else 1)
    fig.suptitle(title_of(meta), fontsize="medium")
    fig.tight_layout()
    fig.savefig(out_path, dpi=80)
    plt.close(fig)


def draw(analysis_path, out_path):
    import_plotting()
    meta, files = read_analysis(analysis_path)
    plot(meta, files, out_path)


def main(argv):
    return plot_support.run_command(argv, "plot-analysis", "Plot a vfi-analyse result as a PNG.", "analysis",
                                    "the PREFIX.analysis.json vfi-analyse wrote", ".json",
                                    "PNG to write (default: PREFIX.analysis.png)", draw)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
