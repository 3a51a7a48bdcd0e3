// The warm step kernel against the full search of vfStep at the configured
// settings. From the choices a maximising step left in G, the warm step
// writes bitwise the values and choices of the full step: on the value
// functions of the first steps, where choices move most, and on a converged
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "deviceTest.h"
#include "vfStepWarm.cuh"

namespace {

using devicetest::DeviceArray;
using devicetest::DeviceModel;

void warmStep(const DeviceModel& d, const DeviceArray& from, DeviceArray& V, DeviceArray& G)
{
    const gpu::LaunchShape states = gpu::stateShape(nk, nz, block_size);
    DeviceArray W(nk * nz);
    W.fill(NAN);
    gpu::launch("stateResources", gpu::stateResources, states.grid, states.block, nz, alpha, delta, d.K.p, d.Z.p, W.p);
    gpu::launch("vfStepWarm", gpu::vfStepWarm, states.grid, states.block, nk, nz, eta, beta, alpha, delta, d.K.p, d.Z.p,
                d.P.p, from.p, V.p, G.p, W.p);
}

// From `from`, with Gfull and Gwarm holding the same choices of the step
// before: the full step and the warm step agree bitwise.
void expectSameStep(const DeviceModel& d, const DeviceArray& from, DeviceArray& Gfull, DeviceArray& Gwarm,
                    DeviceArray& Vfull, const char* where)
{
    DeviceArray Vwarm(nk * nz);
    Vfull.fill(NAN);
    Vwarm.fill(NAN);
    d.step('b', false, from, Vfull, Gfull);
    warmStep(d, from, Vwarm, Gwarm);
    EXPECT_EQ(Gwarm.host(), Gfull.host()) << where;
    EXPECT_EQ(Vwarm.host(), Vfull.host()) << where;
}

double largestChange(const std::vector<double>& a, const std::vector<double>& b)
{
    double change = 0.0;
    for (std::size_t s = 0; s < a.size(); ++s)
        change = std::max(change, std::fabs(a[s] - b[s]));
    return change;
}

TEST(WarmStep, WritesTheFullStepsValuesAndChoicesEarlyAndConverged)
{
    const DeviceModel d;
    DeviceArray A(nk * nz), B(nk * nz), Gfull(nk * nz), Gwarm(nk * nz);
    // The first step is always a full one; both policies start from it.
    d.step('b', false, d.V0, A, Gfull);
    d.step('b', false, d.V0, B, Gwarm);
    ASSERT_EQ(Gwarm.host(), Gfull.host());
    for (int step = 1; step <= 6; ++step) {
        expectSameStep(d, A, Gfull, Gwarm, B, ("step " + std::to_string(step)).c_str());
        std::swap(A.p, B.p);
    }

    // On to convergence by full steps, then once more with both policies.
    double change = 1.0;
    int steps = 7;
    for (; change > tol && steps < maxsteps; ++steps) {
        d.step('b', false, A, B, Gfull);
        change = largestChange(A.host(), B.host());
        std::swap(A.p, B.p);
    }
    ASSERT_LE(change, tol) << "after " << steps << " steps";
    DeviceArray C(nk * nz);
    d.step('b', false, A, B, Gfull);
    d.step('b', false, A, C, Gwarm);
    expectSameStep(d, B, Gfull, Gwarm, C, "converged");
}

}  // namespace
