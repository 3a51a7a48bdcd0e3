// The iteration rules both solvers follow: which steps only re-evaluate the
// stored policy, when the loop goes on, and what a solve returns at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "iterationRules.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Steps 0, 1 and 2 always maximise; after them every period-th step does.
TEST(IterationRules, PolicyEvaluationSchedule)
{
    struct Case {
        int period;
        std::string flags;  // one letter per step from step 0: m maximises, e evaluates
    };
    const Case cases[] = {
        {1, "mmmmmmmmmmmm"}, {2, "mmmememememe"}, {3, "mmmmeemeemee"}, {5, "mmmeemeeeeme"}, {100, "mmmeeeeeeeee"},
    };
    for (const Case& c : cases) {
        std::string flags;
        for (int steps = 0; steps < static_cast<int>(c.flags.size()); ++steps)
            flags += evaluatesPolicy(steps, c.period) ? 'e' : 'm';
        EXPECT_EQ(flags, c.flags) << "period " << c.period;
    }
    // The 100th step after the first three maximises again.
    EXPECT_FALSE(evaluatesPolicy(100, 100));
    EXPECT_TRUE(evaluatesPolicy(101, 100));
}

// A policy-evaluation step's change says nothing of the distance to the
// solution (it shrinks geometrically for a stale policy too): only a
// maximising step's change ends the solve.
TEST(IterationRules, TheLoopGoesOnUntilAMaximisingStepsChangeIsWithinTheToleranceOrTheCap)
{
    struct Case {
        double change;
        bool evaluated;  // the last step re-evaluated the policy
        int steps;
        bool goesOn;
    };
    const double tolerance = 1e-6;
    const int cap = 10;
    const Case cases[] = {
        {1.0, false, 0, true},                               // the start: the change is 1.0 before any step
        {-2e-6, false, 4, true},                             // the sign does not count
        {2e-6, false, 9, true},                              // the last step below the cap
        {2e-6, false, 10, false},                            // at the cap
        {1e-6, false, 4, false},                             // at the tolerance: converged
        {-1e-6, false, 4, false}, {0.0, false, 4, false},    // within it
        {1e-6, true, 4, true},    {0.0, true, 4, true},      // within it, but on an evaluation step
        {-1e-9, true, 9, true},   {1e-9, true, 10, false},   // ... up to the cap
        {2e-6, true, 4, true},                               // above it on an evaluation step
        {nan, false, 1, false},   {-nan, true, 1, false},    // a NaN change ends the loop
        {inf, false, 4, true},    {-inf, false, 10, false},  // an infinite change runs on to the cap or a NaN
    };
    for (const Case& c : cases)
        EXPECT_EQ(continuesIterating(c.change, c.evaluated, c.steps, tolerance, cap), c.goesOn)
            << "change " << c.change << (c.evaluated ? " (evaluation)" : "") << " after " << c.steps << " steps";
}

TEST(IterationRules, TheResultSaysWhetherTheSolveConvergedOrReachedTheCap)
{
    struct Case {
        double change;
        bool evaluated;
        bool converged, stepCapReached;
    };
    const double tolerance = 1e-6;
    const Case cases[] = {
        {1e-6, false, true, false},
        {-5e-7, false, true, false},
        {0.0, false, true, false},
        {2e-6, false, false, true},
        {-2e-6, false, false, true},
        {inf, false, false, true},
        // A cap reached on an evaluation step whose change lies within the
        // tolerance: the policy was never confirmed by a maximising step.
        {5e-7, true, false, true},
        {2e-6, true, false, true},
        // Neither: the solve ended on a change that means nothing.
        {nan, false, false, false},
        {nan, true, false, false},
    };
    for (const Case& c : cases) {
        const SolveResult r = solveResult(7, c.change, c.evaluated, tolerance);
        EXPECT_EQ(r.steps, 7);
        if (std::isnan(c.change))
            EXPECT_TRUE(std::isnan(r.change));
        else
            EXPECT_EQ(r.change, c.change);
        EXPECT_EQ(r.lastStepEvaluated, c.evaluated);
        EXPECT_EQ(r.converged, c.converged) << "change " << c.change << (c.evaluated ? " (evaluation)" : "");
        EXPECT_EQ(r.stepCapReached, c.stepCapReached) << "change " << c.change << (c.evaluated ? " (evaluation)" : "");
    }
}

// The step callback is optional at both levels: no request, and a request
// without a callback, are both silent; a callback hears steps and change.
TEST(IterationRules, StepsReachTheCallbackOnlyWhenOneIsSet)
{
    reportStep(nullptr, 1, 0.5);
    SolveRequest request;
    reportStep(&request, 1, 0.5);
    std::vector<std::pair<int, double>> heard;
    request.context = &heard;
    request.onStep = [](int steps, double change, void* context) {
        static_cast<std::vector<std::pair<int, double>>*>(context)->emplace_back(steps, change);
    };
    reportStep(&request, 1, 0.5);
    reportStep(&request, 2, -0.25);
    EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{1, 0.5}, {2, -0.25}}));
}

// The loop asks each step whether it evaluates the policy, hands each change
// to the callback, and ends on the rules above with their result.
TEST(IterationRules, TheLoopRunsStepsUntilTheRulesEndIt)
{
    struct Case {
        std::vector<double> changes;  // what the steps return, in turn
        int period, cap;
        std::string flags;  // one letter per step run: m maximises, e evaluates
        bool converged, stepCapReached;
    };
    const double tolerance = 1e-6;
    const Case cases[] = {
        {{0.5, -0.1, 1e-7}, 1, 10, "mmm", true, false},
        {{0.5, 0.4, 0.3, 0.2, 0.1}, 2, 5, "mmmem", false, true},
        {{0.5, 0.4, 0.3, 0.2, 1e-7, -1e-7, 2e-7}, 3, 10, "mmmmeem", true, false},  // only a maximising step stops it
        {{0.5, nan}, 1, 10, "mm", false, false},
    };
    for (const Case& c : cases) {
        struct Heard {
            std::vector<std::pair<int, double>> steps;
        } heard;
        SolveRequest request;
        request.context = &heard;
        request.onStep = [](int steps, double change, void* context) {
            static_cast<Heard*>(context)->steps.emplace_back(steps, change);
        };
        std::string flags;
        const auto step = [&](bool evaluatePolicy) {
            flags += evaluatePolicy ? 'e' : 'm';
            return c.changes.at(flags.size() - 1);
        };
        const SolveResult r = iterate(step, c.period, tolerance, c.cap, &request);
        EXPECT_EQ(flags, c.flags);
        ASSERT_EQ(r.steps, static_cast<int>(c.flags.size()));
        ASSERT_EQ(heard.steps.size(), c.flags.size());
        for (int k = 0; k < r.steps; ++k) {
            EXPECT_EQ(heard.steps[k].first, k + 1);
            EXPECT_EQ(std::isnan(heard.steps[k].second), std::isnan(c.changes[k]));
        }
        EXPECT_EQ(r.converged, c.converged) << c.flags;
        EXPECT_EQ(r.stepCapReached, c.stepCapReached) << c.flags;
    }
    // A tolerance of 1 or more runs no step: the change starts at 1.0.
    int ran = 0;
    const SolveResult none = iterate([&](bool) { return double(++ran); }, 1, 1.0, 10, nullptr);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(none.steps, 0);
    EXPECT_TRUE(none.converged);
}

}  // namespace
