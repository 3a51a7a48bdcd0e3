#pragma once
// One Bellman step of a solve split across ranks (see blockPartition.h):
// this rank's range of blocks, with the change found in the same pass, then
// the change the ranks agree on and the exchange of the step's values.
#include <cmath>
#include <utility>
#include <vector>

#include "blockPartition.h"
#include "deviceRuntime.h"
#include "launchShapes.h"
#include "partitionRules.h"
#include "settings.h"
#include "stepLaunches.h"

namespace gpu {

namespace detail {

// When a later range's first difference is NaN its own search stopped
// there, while a scan of the whole array passes over it: the largest of the
// range's other differences, found on the host from the step's two arrays
// (state -1 when they are all NaN). Under CUDA before holds every
// difference; on the device layer only the one at the position found, the
// others being the values before the step.
inline partition::Largest largestPastNaN(const double* before, const double* after, int n, long long first,
                                         const char* what)
{
    std::vector<double> difference(static_cast<size_t>(n));
    copyToHost(difference.data(), before, n, what);
    if constexpr (!changeHoldsEveryDifference) {
        std::vector<double> stepped(static_cast<size_t>(n));
        copyToHost(stepped.data(), after, n, what);
        for (int k = 1; k < n; ++k)
            difference[k] = difference[k] - stepped[k];
    }
    const long long rest = partition::largestNotNaN(difference.data() + 1, n - 1);
    if (rest < 0)
        return partition::Largest{};
    return partition::Largest{difference[rest + 1], first + rest + 1};
}

}  // namespace detail

// As solverStep, for this rank's blocks: afterwards V0 holds the step's
// values of every state, on every rank, and the change returned is the one
// of the whole step, the same on every rank. Where the value arrays are
// shared with the other ranks of the node, they read V0 during the step, so
// the change search leaves it as it is.
inline double partitionedStep(const Settings& settings, Blas& blas, const BlockPartition& part,
                              const LaunchShape& states, bool evaluatePolicy, const double* K, const double* Z,
                              const double* P, double*& V0, double*& V, double* G)
{
    const int unit = statesPerBlock(states);
    const long long first = static_cast<long long>(part.firstBlock) * unit;
    const int n = part.blockCount * unit;
    const bool shared = part.sharedValues[0] != nullptr;
    const StepChange stepChange{n, unit, V + first, V0 + first, "the change of the value function", shared};
    const int m = vfStepBlocksThenChange(settings, blas, stepChange, states, part.firstBlock, part.blockCount,
                                         evaluatePolicy, K, Z, P, V0, V, G);
    partition::Largest own{0.0, first + m - 1};
    if (shared) {
        double before = 0.0;
        double after = 0.0;
        copyToHost(&before, V0 + own.state, 1, stepChange.what);
        copyToHost(&after, V + own.state, 1, stepChange.what);
        const double product = -1.0 * after;  // as the search forms before - after
        own.change = before + product;
    } else {
        copyToHost(&own.change, V0 + own.state, 1, stepChange.what);
    }
    if (std::isnan(own.change) && first > 0)
        own = detail::largestPastNaN(V0 + first, V + first, n, first, stepChange.what);
    std::swap(V0, V);
    return part.exchange(V0, own.change, own.state);
}

}  // namespace gpu
