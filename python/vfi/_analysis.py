"""vfi-analyse's analysis of a solve."""

import numpy as np

from . import _core


class Analysis:
    """What a solve's policy implies, as vfi-analyse computes it:

    distribution        the stationary distribution, (nk, nz), summing to 1
    distribution_method how it was found; residual_l1 its residual;
                        error_bound_l1 a bound on its L1 error (None where
                        there is none, bound_note says why)
    moments             moments["k"]["mean"], ... for k, y, c, i, z, log_z:
                        mean, sd, autocorrelation, correlation_with_output
    irf                 the impulse response: irf["t"] and irf["k"], ...,
                        % deviations from the stationary means (levels where
                        irf["in_levels"] says so), after productivity moves
                        one grid point up (shock="up") or down
    mass_at_k_min, mass_at_k_max, grid_edges_negligible, steady_capital,
    recurrent_classes, treatment (how P was made a transition matrix), and
    simulation (k_index, z_index, sample_moments) when simulate > 0.
    """

    def __init__(self, fields):
        self.__dict__.update(fields)

    def to_dict(self):
        return dict(self.__dict__)

    def __repr__(self):
        k = self.moments["k"]
        return f"<vfi.Analysis mean k {k['mean']:.6g}, sd {k['sd']:.6g}; {self.distribution_method}>"


def analyse(result, periods=200, shock="up", simulate=0, seed=1):
    """The stationary distribution, its moments and the impulse response of
    a Result, as vfi-analyse computes them from the written pair (the same
    numbers); simulate > 0 adds a simulated path of that many periods."""
    fields = _core.analyse(result._solved, periods, shock, simulate, seed)
    fields["irf"]["t"] = np.arange(periods + 1, dtype=np.int64)
    return Analysis(fields)
