// The GPU solver at its configured device search against a solve whose every
// maximising step searches in full, run here step by step with vfStep under
// the same iteration rule: the values, the choices, the steps and every
// change agree bitwise. Built with the full search and with the warm one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "deviceTest.h"
#include "devicelayer.h"
#include "iterationRules.h"
#include "solverStep.h"
#include "vfiGPU.h"

namespace {

using devicetest::DeviceArray;
using devicetest::DeviceModel;

const int states = nk * nz;

struct Solution {
    std::vector<double> V = std::vector<double>(states, NAN), G = std::vector<double>(states, NAN);
    std::vector<double> changes;
};

void recordChange(int, double change, void* context) { static_cast<Solution*>(context)->changes.push_back(change); }

// The change of a step as the solver forms it: the first element of largest
// magnitude of before - after.
double changeOf(const std::vector<double>& before, const std::vector<double>& after)
{
    int at = 0;
    double largest = -1.0;
    for (int s = 0; s < states; ++s) {
        const double d = before[s] - after[s];
        if (std::fabs(d) > largest) {
            largest = std::fabs(d);
            at = s;
        }
    }
    return before[at] - after[at];
}

Solution solveWithFullSteps()
{
    const DeviceModel d;
    DeviceArray A(states), B(states), G(states);
    Solution s;
    std::vector<double> before = d.V0.host();
    const DeviceArray* from = &d.V0;
    DeviceArray* to = &A;
    const auto step = [&](bool evaluatePolicy) {
        d.step(maxtype, evaluatePolicy, *from, *to, G);
        std::vector<double> after = to->host();
        const double change = changeOf(before, after);
        s.changes.push_back(change);
        before = std::move(after);
        from = to;
        to = to == &A ? &B : &A;
        return change;
    };
    iterate(step, howard, tol, maxsteps, nullptr);
    s.V = before;
    s.G = G.host();
    return s;
}

TEST(VfiGPUSearch, SolvesBitwiseAsFullSearchesDo)
{
    Solution device;
    SolveRequest request;
    request.onStep = recordChange;
    request.context = &device;
    SolveResult info;
    ASSERT_EQ(vfiGPU(device.V.data(), device.G.data(), &request, &info), 0);
    EXPECT_EQ(info.steps, static_cast<int>(device.changes.size()));
    // A warm build's check by the full search passes and leaves the result
    // as the last step made it (compared below). With howard 3 the solve
    // cycles to its cap, its last step one with the full search.
    EXPECT_EQ(info.converged, !info.stepCapReached);
    EXPECT_FALSE(info.fullSearchDisagrees) << info.fullSearchChange;
    const Solution full = solveWithFullSteps();
    EXPECT_EQ(device.changes, full.changes);
    EXPECT_EQ(device.G, full.G);
    EXPECT_EQ(device.V, full.V);
}

// The blocks of a warm step follow the number of workers (warmStepShape):
// the solve does not.
TEST(VfiGPUSearch, SolvesBitwiseAlikeOnOneWorkerAndOnMany)
{
    const int allWorkers = devicelayer::workers();
    Solution solved[2];
    const int workers[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        devicelayer::setWorkers(workers[k]);
        SolveRequest request;
        request.onStep = recordChange;
        request.context = &solved[k];
        ASSERT_EQ(vfiGPU(solved[k].V.data(), solved[k].G.data(), &request, nullptr), 0);
    }
    devicelayer::setWorkers(allWorkers);
    EXPECT_EQ(solved[0].changes, solved[1].changes);
    EXPECT_EQ(solved[0].G, solved[1].G);
    EXPECT_EQ(solved[0].V, solved[1].V);
}

// Which steps walk: in a warm build by bisection, every maximising step that
// follows a maximising step; never the first, nor one after a policy
// evaluation (e: evaluation, f: full search, w: warm).
TEST(VfiGPUSearch, OnlyAMaximisingStepAfterAMaximisingStepStartsWarm)
{
    const bool warm = std::string(device_search) == "warm" && maxtype == 'b';
    const char* const expected = howard == 1   ? (warm ? "fwwwwwwwww" : "ffffffffff")
                                 : howard == 3 ? (warm ? "fwwweefeef" : "ffffeefeef")
                                               : nullptr;
    ASSERT_NE(expected, nullptr) << "no table for howard " << howard;
    std::string searches;
    bool afterMaximising = false;
    for (int steps = 0; steps < 10; ++steps) {
        const bool evaluatePolicy = evaluatesPolicy(steps, howard);
        const gpu::StepSearch search = gpu::stepSearch(buildSettings, evaluatePolicy, afterMaximising);
        afterMaximising = !evaluatePolicy;
        searches += search == gpu::StepSearch::evaluate ? 'e' : search == gpu::StepSearch::warm ? 'w' : 'f';
    }
    EXPECT_EQ(searches, expected);
}

}  // namespace
