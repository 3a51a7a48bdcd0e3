#pragma once
// The kernels of the warm device search. vfStepWarm is a maximising step by
// bisection that follows a maximising step: each state walks from the choice
// that step left in G (warm_max); a state the walk hands back takes the step
// of vfStep, with the full search. G is read and written by the state's own
// thread only, so no thread depends on another's result. A state's resources
// depend on the state alone: stateResources forms them once per solve, into
// W, where every warm step reads them (their pow was about as much work as a
// state's walk).
//
// A walk evaluates a few candidates, each of which would form its expected
// continuation value anew: the expectations E(k', z) = sum over z' of
// P(z, z') V0(k', z') are formed once a step instead. A block holds every
// productivity state of its capital points, so once its walks have written
// their values (after the block's barrier, or on the device layer in the
// call that walked them) it forms the next step's E of its own capital
// points from them, while they are in its core's cache; expectedValues forms
// E for a warm step that follows a full one.
#include <type_traits>

#include "binary_max_lanes.cuh"
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "deviceTraits.cuh"
#include "stateIndex.cuh"
#include "stepState.cuh"
#include "warmSearch.cuh"

namespace gpu {

// Every state's resources w, as vfStep forms them, NaN where the walk
// cannot take the state (walkable), which then every warm step hands back
// without testing w again; and its start utilities marked as not yet kept,
// one thread per state.
VFI_KERNEL void stateResources(int nk, int nz, double alpha, double delta, const double* K, const double* Z, double* W,
                               double* kept)
{
    const int i = capitalIndex();
    const int j = productivityIndex();
    const int s = i * nz + j;
    const double w = resources(K[i], Z[j], alpha, delta);
    W[s] = walkable(w, nk, K) ? w : NAN;
    kept[s * startUtilitiesPerState + 3] = startUnknown;
}

// The expected continuation values of `count` consecutive states from state
// `first` on, from the values V: E[i * nz + j] is expectation(i, j) of V, the
// sum of the maximisers' candidate i at productivity j. The loop over next
// period's productivity is compiled for fixedNz states (0: for any nz), so
// that the states' sums interleave.
// Where the states are whole capital points, the sums of one capital point
// run side by side, one per productivity state, each with expectation's
// operands in its order: the columns of P stay in registers, and each value
// of V is read once.
template <int fixedNz>
VFI_DEVICE_FN void expectationsOfStatesUnrolled(int first, int count, int nzGiven, const double* P, const double* V,
                                                double* E)
{
    const int nz = fixedNz > 0 ? fixedNz : nzGiven;
    if constexpr (fixedNz > 0) {
        if (first % nz == 0 && count % nz == 0) {
            double column[fixedNz][fixedNz];  // column[c][j] = P[j * nz + c]
            for (int c = 0; c < nz; ++c)
                for (int j = 0; j < nz; ++j)
                    column[c][j] = P[j * nz + c];
            for (int s = first; s < first + count; s += nz) {
                double sum[fixedNz] = {};
                for (int c = 0; c < nz; ++c) {
                    const double v = V[s + c];
                    for (int j = 0; j < nz; ++j)
                        sum[j] = fma(v, column[c][j], sum[j]);
                }
                for (int j = 0; j < nz; ++j)
                    E[s + j] = sum[j];
            }
            return;
        }
    }
    for (int s = first; s < first + count; ++s) {
        const int i = s / nz;
        const int j = s - i * nz;
        E[s] = expectation(i, j, nz, P, V);
    }
}

// The same for the nz given, compiled for each nz up to unrolledProductivityStates.
template <int fixedNz = unrolledProductivityStates>
VFI_DEVICE_FN void expectationsOfStates(int first, int count, int nz, const double* P, const double* V, double* E)
{
    if constexpr (fixedNz == 0)
        expectationsOfStatesUnrolled<0>(first, count, nz, P, V, E);
    else if (nz == fixedNz)
        expectationsOfStatesUnrolled<fixedNz>(first, count, nz, P, V, E);
    else
        expectationsOfStates<fixedNz - 1>(first, count, nz, P, V, E);
}

// The expectations of as many of the running block's states as the call has
// lanes. A block of stateShape holds the consecutive states of its capital
// points (launchShapes.h); its thread number t takes the block's t-th state,
// so that a call's lanes take consecutive states.
VFI_DEVICE_FN void expectationsOfLanes(int lanes, int nz, const double* P, const double* V, double* E)
{
    const int blockStart = static_cast<int>(blockIdx.x * blockDim.x) * nz;
    const int thread = static_cast<int>(threadIdx.x + blockDim.x * (threadIdx.y + blockDim.y * threadIdx.z));
    expectationsOfStates(blockStart + thread, lanes, nz, P, V, E);
}

// E of V0 for every state, one thread per state.
VFI_KERNEL void expectedValues(int nz, const double* P, const double* V0, double* E)
{
    expectationsOfLanes(takeThreads(laneWidth), nz, P, V0, E);
}

// The state (i, j) by its walk or, handed back, by vfStep's step. W: the
// states' resources from stateResources (NaN where no walk can take them); E: the expectations of V0; kept: the
// states' start utilities.
template <class U>
VFI_DEVICE_FN void warmState(int i, int j, const U& u, int nk, int nz, double eta, double beta, double alpha,
                             double delta, const double* K, const double* Z, const double* P, const double* V0,
                             double* V, double* G, const double* W, const double* E, double* kept)
{
    const int s = i * nz + j;
    if (!warm_max<U, true>(G[s], W[s], j, nk, nz, beta, u, K, E, kept + s * startUtilitiesPerState, V + s, G + s))
        vfStepState(i, j, nk, nz, eta, beta, alpha, delta, 'b', false, K, Z, P, V0, V, G);
}

// The one nz a warm block's walks are also compiled for, the default: a
// walk compiled for its nz indexes E and the states without multiplications
// and unrolls its loop over the productivity states, about 5 % of a warm
// step. Compiled for each nz up to unrolledProductivityStates the unit would
// take six times as long to compile.
inline constexpr int walkCompiledNz = 4;

// walk(std::integral_constant<int, nz>) where nz is walkCompiledNz, else
// walk(std::integral_constant<int, 0>), the walk for any nz.
template <class Walk>
VFI_DEVICE_FN void walkCompiledForNz(int nz, const Walk& walk)
{
    if (nz == walkCompiledNz)
        walk(std::integral_constant<int, walkCompiledNz>{});
    else
        walk(std::integral_constant<int, 0>{});
}

// The states of the running call: on the device layer every state of the
// block, capital point by capital point (wholeBlock); on a GPU its own
// thread's state.
template <class U>
VFI_DEVICE_FN void warmStates(bool wholeBlock, const U& u, int nk, int nz, double eta, double beta, double alpha,
                              double delta, const double* K, const double* Z, const double* P, const double* V0,
                              double* V, double* G, const double* W, const double* E, double* kept)
{
    if (!wholeBlock) {
        warmState(capitalIndex(), productivityIndex(), u, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V, G, W, E,
                  kept);
        return;
    }
    if constexpr (callRunsWholeBlock) {
        // First the states that stay where they start (most of them), in one
        // loop without a walk's branches, then the others: no state reads
        // what another writes, so the order changes nothing.
        const int first = static_cast<int>(blockIdx.x * blockDim.x) * nz;
        const int count = static_cast<int>(blockDim.x) * nz;
        int others[maxThreadsPerBlock];
        const auto walkBlock = [&](auto fixedNz) VFI_DEVICE_LAMBDA {
            const int n = fixedNz.value > 0 ? fixedNz.value : nz;
            int moved = 0;
            for (int s = first; s < first + count; s += n)
                for (int j = 0; j < n; ++j)
                    if (!warmStays(G[s + j], W[s + j], j, nk, n, beta, K, E, kept + (s + j) * startUtilitiesPerState,
                                   V + s + j, G + s + j))
                        others[moved++] = s + j;
            for (int k = 0; k < moved; ++k) {
                const int i = others[k] / n;
                warmState(i, others[k] - i * n, u, nk, n, eta, beta, alpha, delta, K, Z, P, V0, V, G, W, E, kept);
            }
        };
        walkCompiledForNz(nz, walkBlock);
    }
}

// The warm step from V0 into V, reading E (the expectations of V0) and
// writing Enext, the expectations of V, for the next warm step; kept: the
// states' start utilities, read and updated. On the device layer one call
// takes the whole block: it walks every state of the block, then forms the
// block's expectations, with no barrier between (a barrier would make the
// layer run the block's threads twice). On a GPU each thread walks its
// state and, after the block's barrier, forms one state's expectation.
VFI_KERNEL void vfStepWarm(int nk, int nz, double eta, double beta, double alpha, double delta, const double* K,
                           const double* Z, const double* P, const double* V0, double* V, double* G, const double* W,
                           const double* E, double* Enext, double* kept)
{
    const int threads = static_cast<int>(blockDim.x * blockDim.y * blockDim.z);
    const bool wholeBlock = takeThreads(threads) == threads;
    if (wholeBlock || inSegment(0)) {
        withSpecialisedUtility(eta, [&](const auto& u) VFI_DEVICE_LAMBDA {
            warmStates(wholeBlock, u, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V, G, W, E, kept);
        });
    }
    if (wholeBlock) {
        expectationsOfLanes(threads, nz, P, V, Enext);
        return;
    }
    barrier();  // the expectations of a capital point read the values of all its states
    if (inSegment(1))
        expectationsOfLanes(1, nz, P, V, Enext);
}

}  // namespace gpu
