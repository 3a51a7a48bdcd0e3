// Both solvers with policy-evaluation steps end on the policy that maximising
// steps alone find: built with MAXTYPE g and HOWARD 1, 5, 300 and 1000 on a
// small grid. Re-evaluating a stale policy shrinks the change below tol long
// before that policy is the optimal one, so a solve that stopped on such a
// step would return a wrong policy as converged.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../common/host_step.h"
#include "globalvars.h"
#include "host.h"
#include "iterationRules.h"
#include "vfiGPU.h"

namespace {

const int states = nk * nz;

// The policy of host Bellman steps that all maximise, to the tolerance.
std::vector<double> maximisingStepsPolicy()
{
    std::vector<double> K(nk), Z(nz), P(nz * nz), V0(states), V(states), G(states);
    ar1(tauchen_width, Z.data(), P.data());
    kGrid(Z.data(), K.data());
    vfInit(Z.data(), V0.data());
    // Period 1: every step maximises.
    const auto step = [&](bool) {
        hostStep(false, K.data(), Z.data(), P.data(), V0.data(), V.data(), G.data());
        double change = 0.0;
        for (int s = 0; s < states; ++s)
            change = std::fmax(change, std::fabs(V0[s] - V[s]));
        V0.swap(V);
        return change;
    };
    EXPECT_LT(iterate(step, 1, tol, maxsteps, nullptr).steps, maxsteps);
    return G;
}

struct Solve {
    const char* solver;
    int (*run)(double*, double*, const SolveRequest*, SolveResult*);
};

TEST(HowardSteps, BothSolversEndOnTheMaximisingStepsPolicy)
{
    ASSERT_EQ(maxtype, 'g');
    const std::vector<double> expected = maximisingStepsPolicy();
    const Solve solves[] = {{"host", vfiCPU}, {"device", vfiGPU}};
    for (const Solve& solve : solves) {
        std::vector<double> V(states), G(states);
        SolveResult info;
        SolveRequest request;
        ASSERT_EQ(solve.run(V.data(), G.data(), &request, &info), 0) << solve.solver;
        EXPECT_TRUE(info.converged) << solve.solver << " solver, howard " << howard;
        EXPECT_FALSE(info.lastStepEvaluated) << solve.solver << " solver, howard " << howard;
        EXPECT_LE(std::fabs(info.change), tol) << solve.solver << " solver, howard " << howard;
        int wrong = 0;
        for (int s = 0; s < states; ++s)
            wrong += G[s] != expected[s];
        EXPECT_EQ(wrong, 0) << "policy entries that differ, " << solve.solver << " solver, howard " << howard
                            << ", after " << info.steps << " steps";
    }
}

}  // namespace
