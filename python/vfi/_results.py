"""Models, their solves and sweeps of them."""

import json
import numbers
import re
import warnings

import numpy as np

from . import _core

SolveError = _core.SolveError


class NotConvergedWarning(RuntimeWarning):
    """A solve ended without converging (maxsteps reached, or a warm device
    search that the full search would not stop at); its result is kept."""


def _written(name, value):
    """A setting's value as vfi-solution --set reads it: words and numbers
    given as text pass as they are, a float as the shortest text that reads
    back to the same double."""
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}={value!r}: a setting is a number or a word, not a bool")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        text = repr(float(value))
        # Python writes 1e-08 and 1e+20; the settings' form is 1e-8 and 1e20.
        return re.sub(r"e([+-])0*(\d)", lambda m: "e" + ("-" if m.group(1) == "-" else "") + m.group(2), text)
    raise TypeError(f"{name}={value!r}: a setting is a number or a word, not a {type(value).__name__}")


class Model:
    """The model with the build's settings changed by name:
    Model(eta=2.0, beta=0.984, nk=2048, nz=4, maxtype="b", ...).

    Refused settings raise ValueError with the run-time rule's message, as
    vfi-solution --set gives it. vfi.settings_help() lists the names.
    """

    def __init__(self, **settings):
        self._assignments = {name: _written(name, value) for name, value in settings.items()}
        self._settings = _core.check_settings(list(self._assignments.items()))

    @property
    def settings(self):
        """Every setting's value, chosen or the build's (a new dict)."""
        return dict(self._settings)

    @property
    def chosen(self):
        """The settings chosen, each as its written text."""
        return dict(self._assignments)

    def replace(self, **changes):
        """A new Model with these settings changed as well."""
        model = Model.__new__(Model)
        model._assignments = dict(self._assignments)
        model._assignments.update({name: _written(name, value) for name, value in changes.items()})
        model._settings = _core.check_settings(list(model._assignments.items()))
        return model

    def settings_lines(self):
        """The settings as vfi-solution --print-settings prints them (a --settings file)."""
        return _core.settings_lines(list(self._assignments.items()))

    def solve(self, solver="device", workers=None):
        """Solves the model: solver "device" (the data-parallel kernels, on
        workers threads of the CPU device layer; None: its default, every
        core or VFI_DEVICE_WORKERS) or "host" (single-threaded). The GIL is
        released; Ctrl-C stops the solve at its next step (KeyboardInterrupt).
        Raises SolveError when the solve fails or its numbers are not finite;
        warns NotConvergedWarning when it ends unconverged."""
        return Result._of(_core.solve(list(self._assignments.items()), solver, workers))

    def __eq__(self, other):
        return isinstance(other, Model) and self._settings == other._settings

    def __hash__(self):
        return hash(tuple(sorted(self._settings.items())))

    def __repr__(self):
        return "Model(" + ", ".join(f"{name}={text}" for name, text in self._assignments.items()) + ")"


_FIELDS = (
    "v", "policy", "sigma", "k_grid", "z_grid", "P", "k_next", "c", "euler_log10",
    "num_iter", "converged", "change", "method", "epsilon", "max_iter", "solver", "wall_seconds",
    "euler", "settings", "metadata",
)  # fmt: skip


class Result:
    """One solve. State arrays are (nk, nz), row i the capital point, column
    j the productivity state (the CSV's row i*nz + j), read-only views of the
    solve's own memory (copy() one to change it):

    v            values, float64
    policy       next capital's index, int64 (sigma is the same array)
    k_next, c    next capital and consumption, as the CSV's columns
    euler_log10  each state's log10 Euler error (NaN outside the interior;
                 None at eta 0, where the measure has no meaning)
    k_grid, z_grid, P  the grids and transition matrix the solver built

    num_iter, converged, change (the last step's signed sup-norm change),
    epsilon (tol), max_iter (maxsteps), method, solver, wall_seconds, euler
    (the summary of the errors), settings, metadata (what to_files writes
    beside the CSV). r["v"], dict(r) and r.to_dict() give the same fields.
    """

    @classmethod
    def _of(cls, solved):
        result = cls.__new__(cls)
        result._solved = solved
        if not solved.converged:
            warnings.warn(solved.not_converged_message, NotConvergedWarning, stacklevel=3)
        return result

    def __init__(self):
        raise TypeError("a Result comes from Model.solve or vfi.solve_many")

    v = property(lambda self: self._solved.v)
    policy = property(lambda self: self._solved.policy)
    sigma = policy
    k_grid = property(lambda self: self._solved.k_grid)
    z_grid = property(lambda self: self._solved.z_grid)
    P = property(lambda self: self._solved.P)
    k_next = property(lambda self: self._solved.k_next)
    c = property(lambda self: self._solved.c)
    euler_log10 = property(lambda self: self._solved.euler_log10)
    num_iter = property(lambda self: self._solved.num_iter)
    converged = property(lambda self: self._solved.converged)
    change = property(lambda self: self._solved.change)
    solver = property(lambda self: self._solved.solver)
    wall_seconds = property(lambda self: self._solved.wall_seconds)
    euler = property(lambda self: self._solved.euler)
    settings = property(lambda self: self._solved.settings)
    epsilon = property(lambda self: self._solved.settings["tol"])
    max_iter = property(lambda self: self._solved.settings["maxsteps"])

    @property
    def method(self):
        s = self._solved.settings
        search = "bisection" if s["maxtype"] == "b" else "grid search"
        if self._solved.solver == "device":
            search += f", {s['device_search']} device search"
        return f"value function iteration ({self._solved.solver} solver, {search}, howard {s['howard']})"

    @property
    def metadata(self):
        """The metadata document to_files writes beside the CSV, as a dict."""
        return json.loads(self._solved.metadata_json())

    def to_files(self, csv_path):
        """Writes the solution CSV and its metadata (the CSV path with .json)
        together, as vfi-solution -o does: the CSV's bytes are the ones
        vfi-solution --set ... writes at the same settings."""
        self._solved.to_files(str(csv_path))

    def markov_chain(self):
        """The controlled chain on states i*nz + j, as the analysis uses it:
        P's rounding-level negative entries clamped to 0 and its rows
        renormalised (counted in .treatment); a P further off is refused
        (ValueError)."""
        return _core.markov_chain(self._solved)

    def keys(self):
        return _FIELDS

    def __getitem__(self, name):
        if name not in _FIELDS:
            raise KeyError(name)
        return getattr(self, name)

    def to_dict(self):
        """The fields as a plain dict."""
        return {name: getattr(self, name) for name in _FIELDS}

    def __repr__(self):
        s = self._solved.settings
        return (
            f"<vfi.Result {self._solved.solver} nk={s['nk']} nz={s['nz']}: {self.num_iter} steps, "
            f"{'converged' if self.converged else 'not converged'}, change {self.change:.3g}>"
        )


class Sweep:
    """Many solves. sweep[i] is the i-th model's Result (SolveError for a
    solve that failed); sweep.table holds one row per solve: every setting,
    status ("converged", "not_converged", "failed"), num_iter, converged,
    change, wall_seconds, euler_max_log10, euler_mean_log10 and error."""

    def __init__(self, models, outcomes):
        self.models = list(models)
        self._outcomes = outcomes
        self.table = self._table()

    def __len__(self):
        return len(self._outcomes)

    def __getitem__(self, index):
        outcome = self._outcomes[index]
        if isinstance(outcome, str):
            raise SolveError(f"solve {index} failed: {outcome}")
        return _quiet(outcome)

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    def _table(self):
        rows = [m.settings for m in self.models]
        table = {"index": np.arange(len(rows), dtype=np.int64)}
        for name in _core.setting_meanings():
            values = [row[name] for row in rows]
            table[name] = np.array(values) if values else np.array([], dtype=object)
        solved = [o if not isinstance(o, str) else None for o in self._outcomes]
        table["status"] = np.array(
            ["failed" if o is None else "converged" if o.converged else "not_converged" for o in solved], dtype=object
        )
        table["num_iter"] = np.array([-1 if o is None else o.num_iter for o in solved], dtype=np.int64)
        table["converged"] = np.array([o is not None and o.converged for o in solved], dtype=bool)
        nan = float("nan")
        table["change"] = np.array([nan if o is None else o.change for o in solved])
        table["wall_seconds"] = np.array([nan if o is None else o.wall_seconds for o in solved])
        table["euler_max_log10"] = np.array([nan if o is None or o.euler is None else o.euler["max_log10"] for o in solved])
        table["euler_mean_log10"] = np.array(
            [nan if o is None or o.euler is None else o.euler["mean_log10"] for o in solved]
        )
        table["error"] = np.array([o if isinstance(o, str) else "" for o in self._outcomes], dtype=object)
        return table

    def __repr__(self):
        done = int(np.sum(self.table["converged"]))
        return f"<vfi.Sweep {len(self)} solves, {done} converged>"


def _quiet(solved):
    """A result whose not converging the table already reports."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", NotConvergedWarning)
        return Result._of(solved)


def solve_many(models, solver="device", workers=None):
    """Solves every Model on the sweep engine of vfi-solution --sweep, which
    schedules them: host solves side by side, one a core; device solves side
    by side, each on a worker of its own (workers: how many; None, all), the
    last few one after another on every worker. Each result is bitwise the
    one Model.solve gives. Returns a Sweep; Ctrl-C stops the solves at their
    next step and raises KeyboardInterrupt."""
    models = list(models)
    for i, m in enumerate(models):
        if not isinstance(m, Model):
            raise TypeError(f"models[{i}] is a {type(m).__name__}, not a vfi.Model")
    outcomes = _core.solve_many([list(m._assignments.items()) for m in models], solver, workers)
    return Sweep(models, outcomes)
