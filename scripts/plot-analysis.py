#!/usr/bin/env python3
"""Plot what vfi-analyse found: the stationary distribution and the impulse responses.

Usage: scripts/plot-analysis.py PREFIX.analysis.json [-o PLOT.png]

Reads the analysis JSON and the distribution and impulse-response CSVs it
lists, after checking each CSV's size and FNV-1a checksum against the JSON.
Writes a picture (by default PREFIX.analysis.png; the format from the
extension: png, pdf, svg, ...) through a temporary beside it, renamed over the
target once complete, with three panels: the stationary distribution's
marginal of capital; the distribution by productivity level (the mass over
capital at each level); and the impulse responses of k, y, c, i and z, in %
deviations from their stationary means (a quantity whose stationary mean is
zero, such as investment at delta 0, in levels on a second axis, as the JSON's
quantity_units says). Masses are drawn as densities per unit of capital over
at most 200 bins. The settings are in the title. A field that is missing or of
the wrong kind is refused with its name. Runs with any python3 that has
matplotlib and numpy (Debian's python3-matplotlib serves /usr/bin/python3).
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


QUANTITIES = ("k", "y", "c", "i", "z")


def check_analysis(meta, path):
    """Every field the plot reads, of the type it reads; null only where vfi-analyse writes it."""
    field = plot_support.field
    number, maybe_number = plot_support.NUMBER, plot_support.NUMBER + (type(None),)
    for name in ("nk", "nz"):
        if field(meta, path, "settings", name, kinds=(int,)) < 1:
            raise ValueError(f"{path}: settings.{name} is {meta['settings'][name]}, not a positive number")
    for name in ("eta", "beta", "alpha", "delta", "mu", "rho", "sigma"):
        field(meta, path, "settings", name, kinds=number)
    field(meta, path, "distribution", "method", kinds=(str,))
    field(meta, path, "distribution", "residual_l1", kinds=number)
    field(meta, path, "distribution", "error_bound_l1", kinds=maybe_number)
    field(meta, path, "moments", "k", "mean", kinds=maybe_number)
    # null where there is none (rho 1): drawn without it.
    field(meta, path, "steady_state", "deterministic_capital", kinds=maybe_number)
    field(meta, path, "impulse_response", "shock", kinds=(str,))
    if "quantity_units" in field(meta, path, "impulse_response", kinds=(dict,)):
        for name in QUANTITIES:
            unit = field(meta, path, "impulse_response", "quantity_units", name, kinds=(str,))
            if unit not in ("percent", "level"):
                raise ValueError(f"{path}: impulse_response.quantity_units.{name} is {json.dumps(unit)}, "
                                 f"not \"percent\" or \"level\"")
    for index in range(len(field(meta, path, "files", kinds=(list,)))):
        field(meta, path, "files", index, "path", kinds=(str,))
        field(meta, path, "files", index, "bytes", kinds=(int,))
        field(meta, path, "files", index, "fnv1a64", kinds=(str,))
        if "path_hex" in meta["files"][index]:
            try:
                bytes.fromhex(field(meta, path, "files", index, "path_hex", kinds=(str,)))
            except ValueError as err:
                raise ValueError(f"{path}: files[{index}].path_hex is not hexadecimal: {err}") from err


def read_analysis(path):
    meta = plot_support.read_json(path)
    if not isinstance(meta, dict) or meta.get("program") != "vfi-analyse":
        raise ValueError(f"{path}: not written by vfi-analyse")
    check_analysis(meta, path)
    files = {}
    for entry in meta["files"]:
        # A name that is not UTF-8 is recorded byte for byte in path_hex.
        name = entry["path"] if "path_hex" not in entry else os.fsdecode(bytes.fromhex(entry["path_hex"]))
        kind = os.path.basename(entry["path"]).split(".")[-2:-1]
        if kind not in (["distribution"], ["irf"]):
            continue
        # The files lie beside the JSON, whatever the directory it was written from.
        csv = os.path.join(os.path.dirname(path), os.path.basename(name))
        with open(csv, "rb") as f:
            data = f.read()
        if len(data) != entry["bytes"] or plot_support.fnv1a64(data) != entry["fnv1a64"]:
            raise ValueError(f"{csv}: does not match {path} (truncated, edited or from another run)")
        files[kind[0]] = (csv, data.decode("ascii"))
    for kind in ("distribution", "irf"):
        if kind not in files:
            raise ValueError(f"{path}: lists no {kind} CSV")
    return meta, files


def table(file, header, fields):
    """The rows of a CSV (path, text) as numbers, each of fields numbers."""
    path, text = file
    lines = text.splitlines()
    if not lines or lines[0] != header:
        raise ValueError(f"{path}: the header is not '{header}'")
    rows = np.loadtxt(lines[1:], delimiter=",", ndmin=2)
    if rows.shape[1] != fields:
        raise ValueError(f"{path}: rows of {rows.shape[1]} fields, not {fields}")
    return rows


def title_of(meta):
    s = meta["settings"]
    d = meta["distribution"]
    bound = d["error_bound_l1"]
    accuracy = f"residual {d['residual_l1']:.2g}" + (f", error bound {bound:.2g}" if bound is not None else "")
    settings = (f"nk={s['nk']}, nz={s['nz']}, eta={s['eta']:g}, beta={s['beta']:g}, alpha={s['alpha']:g}, "
                f"delta={s['delta']:g}, mu={s['mu']:g}, rho={s['rho']:g}, sigma={s['sigma']:g}")
    return f"Stationary distribution ({d['method']}, {accuracy}) and impulse responses\n{settings}"


def plot(meta, files, save):
    dist = table(files["distribution"], "k_index,k,z_index,z,mass", 5)
    irf = table(files["irf"], "t,k,y,c,i,z", 6)
    nk, nz = meta["settings"]["nk"], meta["settings"]["nz"]
    if dist.shape[0] != nk * nz:
        raise ValueError(f"{files['distribution'][0]}: {dist.shape[0]} rows, not the nk * nz = {nk * nz} "
                         f"the analysis JSON's settings give")
    k = dist[:, 1].reshape(nk, nz)[:, 0]
    z = dist[:, 3].reshape(nk, nz)[0, :]
    mass = dist[:, 4].reshape(nk, nz)
    # Only the capital range that carries mass, with a margin.
    carried = np.nonzero(mass.sum(axis=1) > 1e-12)[0]
    if carried.size == 0:
        raise ValueError(f"{files['distribution'][0]}: no mass")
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
    if meta["moments"]["k"]["mean"] is not None:
        ax_m.axvline(meta["moments"]["k"]["mean"], color="tab:red", linestyle="--", label="mean")
    if meta["steady_state"]["deterministic_capital"] is not None:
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
    # A quantity whose stationary mean is zero responds in levels, on an axis of its own.
    units = meta["impulse_response"].get("quantity_units", {})
    in_levels = [name for name in QUANTITIES if units.get(name) == "level"]
    ax_l = ax_r.twinx() if in_levels else None
    for column, name in enumerate(QUANTITIES, start=1):
        if name in in_levels:
            ax_l.plot(irf[:, 0], irf[:, column], label=f"{name} (level, right axis)", color=f"C{column - 1}",
                      linestyle="--")
        else:
            ax_r.plot(irf[:, 0], irf[:, column], label=name, color=f"C{column - 1}")
    ax_r.axhline(0, color="grey", linewidth=0.8)
    ax_r.set_title(f"Impulse responses: {meta['impulse_response']['shock']}")
    ax_r.set_xlabel("period")
    ax_r.set_ylabel("% deviation from the stationary mean")
    if ax_l is not None:
        ax_l.set_ylabel(f"{', '.join(in_levels)}: deviation from the stationary mean (its units)")
        ax_l.legend(loc="lower right", fontsize="small")
    for ax in (ax_m, ax_z, ax_r):
        ax.grid(True, alpha=0.3)
        ax.legend(loc="best", fontsize="small", ncol=2 if ax is ax_z and nz > 8 else 1)
    fig.suptitle(title_of(meta), fontsize="medium")
    fig.tight_layout()
    save(fig, dpi=80)
    plt.close(fig)


def draw(analysis_path, save):
    import_plotting()
    meta, files = read_analysis(analysis_path)
    plot(meta, files, save)


def main(argv):
    return plot_support.run_command(argv, "plot-analysis",
                                    "Plot a vfi-analyse result (a PNG unless -o names another format).",
                                    "analysis",
                                    "the PREFIX.analysis.json vfi-analyse wrote", ".json",
                                    "picture to write, its format from its extension "
                                    "(default: PREFIX.analysis.png)", draw)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
