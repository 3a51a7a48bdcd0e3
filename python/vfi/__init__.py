"""vfi: the stochastic neoclassical growth model solved by value function iteration.

    import vfi
    m = vfi.Model(eta=2.0, nk=2048)          # any setting by name (vfi.settings_help())
    r = m.solve()                            # solver="device" (all cores) or "host"
    r.v, r.policy, r.k_grid, r.z_grid, r.P   # NumPy arrays, (nk, nz) for the state arrays
    r.to_files("sol.csv")                    # the bytes vfi-solution --set ... -o sol.csv writes
    a = vfi.analyse(r)                       # stationary distribution, moments, impulse responses
    rs = vfi.solve_many([m.replace(beta=b) for b in (0.95, 0.96)])

Settings are checked by the rules vfi-solution --set applies, with the same
messages (ValueError). Solves release the GIL; Ctrl-C stops one at its next
step and raises KeyboardInterrupt. The full API: docs/python.md.
"""

from . import _core
from ._analysis import Analysis, analyse
from ._results import Model, NotConvergedWarning, Result, SolveError, Sweep, solve_many

__all__ = [
    "Analysis",
    "Model",
    "NotConvergedWarning",
    "Result",
    "SolveError",
    "Sweep",
    "analyse",
    "build_settings",
    "settings_help",
    "solve_many",
]


def build_settings():
    """The settings a Model starts from: the build's configured values."""
    return _core.build_settings()


def settings_help():
    """Each setting's name and what it means, in order."""
    return _core.setting_meanings()
