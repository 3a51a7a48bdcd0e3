#pragma once
// The Bellman step of one state, on its own, and what it forms from the
// state: its resources and the end of its affordable bracket. vfStep takes
// most states in lanes (stepOfBlockBody.cuh); this is the step of the others, the
// reference of the lanes and what the warm search hands back to.
#include "binary_max.cuh"
#include "binary_val.cuh"
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "deviceTraits.cuh"
#include "grid_max.cuh"

namespace gpu {

// From binary_val's index, the largest capital index whose grid value does
// not exceed w (one state or a group of lanes).
template <class Value, class Index>
VFI_DEVICE_FN Index lastAffordable(Index upper, Value w, const double* K)
{
    return select(gatherLanes(K, upper) > w, upper - 1, upper);
}

VFI_DEVICE_FN int affordableEnd(double w, int nk, const double* K)
{
    return lastAffordable(binary_val(w, nk, K), w, K);
}

// Resources: output rounded, undepreciated capital fused into the sum.
template <class Value>
VFI_DEVICE_FN Value resources(Value k, Value z, double alpha, double delta)
{
    const Value output = z * lanePow(k, alpha);
    return laneFma(k, 1.0 - delta, output);
}

// The step for the state (i, j), on its own.
VFI_DEVICE_FN void vfStepState(int i, int j, int nk, int nz, double eta, double beta, double alpha, double delta,
                               char maxtype, bool evaluatePolicy, const double* K, const double* Z, const double* P,
                               const double* V0, double* V, double* G)
{
    const int s = i * nz + j;
    const double w = resources(K[i], Z[j], alpha, delta);

    if (evaluatePolicy) {
        const int g = static_cast<int>(G[s]);
        if (K[g] > w) {  // only after an empty bracket: the held choice is not affordable
            V[s] = -INFINITY;
            return;
        }
        const double E = expectation(g, j, nz, P, V0);
        V[s] = isLogUtility(eta) ? choiceValue(w, K[g], E, beta, LogUtility{})
                                 : choiceValue(w, K[g], E, beta, utility(eta));
        return;
    }

    const int imax = affordableEnd(w, nk, K);

    if (maxtype != 'g' && maxtype != 'b')
        return;  // no maximiser chosen: the state keeps what it held
    if (imax < 0) {
        // Not even K[0] is affordable: no choice has a value. Mark the state
        // with -infinity and choice 0, as the host step does, rather than let
        // a maximiser read below the grid; the change of the value function
        // is then not finite.
        V[s] = -INFINITY;
        G[s] = 0.0;
        return;
    }
    if (maxtype == 'g')
        grid_max(imax, w, j, nz, beta, eta, K, P, V0, V + s, G + s);
    else
        binary_max(imax, w, j, nz, beta, eta, K, P, V0, V + s, G + s);
}

}  // namespace gpu
