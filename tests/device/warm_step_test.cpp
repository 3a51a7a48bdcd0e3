// The warm step kernel against the full search of vfStep at the configured
// settings. From the choices a maximising step left in G, the warm step
// writes bitwise the values and choices of the full step, and the
// expectations of its values that the next warm step reads: on the value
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

// The expectations of `values` as the solver forms them for a warm step
// that follows a full one.
void expectationsOf(const DeviceArray& values, const DeviceModel& d, DeviceArray& E)
{
    const gpu::LaunchShape states = gpu::stateShape(nk, nz, block_size);
    E.fill(NAN);
    gpu::launch("expectedValues", gpu::expectedValues, states.grid, states.block, nz, d.P.p, values.p, E.p);
}

// The warm search's arrays of the test's solve: the resources and start
// utilities formed once, kept from step to step as in the solve.
struct WarmState {
    DeviceArray W{nk * nz}, kept{nk * nz * gpu::startUtilitiesPerState};
    explicit WarmState(const DeviceModel& d)
    {
        const gpu::LaunchShape states = gpu::stateShape(nk, nz, block_size);
        W.fill(NAN);
        kept.fill(NAN);
        gpu::launch("stateResources", gpu::stateResources, states.grid, states.block, nk, nz, alpha, delta, d.K.p,
                    d.Z.p, W.p, kept.p);
    }
};

// The warm step from `from`, reading E, the expectations of `from`, and
// writing Enext, which must be the expectations of V.
void warmStep(const DeviceModel& d, WarmState& warm, const DeviceArray& from, const DeviceArray& E, DeviceArray& Enext,
              DeviceArray& V, DeviceArray& G)
{
    const gpu::LaunchShape states = gpu::stateShape(nk, nz, block_size);
    Enext.fill(NAN);
    gpu::launch("vfStepWarm", gpu::vfStepWarm, states.grid, states.block, nk, nz, eta, beta, alpha, delta, d.K.p, d.Z.p,
                d.P.p, from.p, V.p, G.p, warm.W.p, E.p, Enext.p, warm.kept.p);
}

// From `from`, with Gfull and Gwarm holding the same choices of the step
// before and E the expectations of `from`: the full step and the warm step
// agree bitwise, and the warm step leaves in Enext bitwise the expectations
// of its values, which the next warm step reads in E.
void expectSameStep(const DeviceModel& d, WarmState& warm, const DeviceArray& from, const DeviceArray& E,
                    DeviceArray& Enext, DeviceArray& Gfull, DeviceArray& Gwarm, DeviceArray& Vfull, const char* where)
{
    DeviceArray Vwarm(nk * nz), expected(nk * nz);
    Vfull.fill(NAN);
    Vwarm.fill(NAN);
    d.step('b', false, from, Vfull, Gfull);
    warmStep(d, warm, from, E, Enext, Vwarm, Gwarm);
    EXPECT_EQ(Gwarm.host(), Gfull.host()) << where;
    EXPECT_EQ(Vwarm.host(), Vfull.host()) << where;
    expectationsOf(Vwarm, d, expected);
    EXPECT_EQ(Enext.host(), expected.host()) << where;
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
    // The expectations of each step's values come from the step before, as
    // in the solve; only the first warm step's are formed on their own.
    DeviceArray E(nk * nz), Enext(nk * nz);
    WarmState warm(d);
    expectationsOf(A, d, E);
    for (int step = 1; step <= 6; ++step) {
        expectSameStep(d, warm, A, E, Enext, Gfull, Gwarm, B, ("step " + std::to_string(step)).c_str());
        std::swap(A.p, B.p);
        std::swap(E.p, Enext.p);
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
    expectationsOf(B, d, E);
    expectSameStep(d, warm, B, E, Enext, Gfull, Gwarm, C, "converged");
}

}  // namespace
