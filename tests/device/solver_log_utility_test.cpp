// Log utility (eta exactly 1) with full depreciation, the case solved in
// closed form: k' = alpha*beta*z*k^alpha whatever the productivity process,
// and V(k, z) = A + B log k + f(z) with B = alpha/(1 - alpha*beta). Both
// solvers, each with both of its searches, against it, and the device
// against the host as at other eta.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "vfiGPU.h"

namespace {

Settings brockMirman(MaxType maxtype, DeviceSearch search, int howard)
{
    Settings s = buildSettings;
    s.eta = 1.0;
    s.delta = 1.0;
    s.nk = 256;
    s.maxtype = maxtype;
    s.device_search = search;
    s.howard = howard;
    return s;
}

struct Solve {
    std::vector<double> V, G;
    SolveResult info;
};

Solve solve(const Settings& s, bool onDevice)
{
    Solve r;
    r.V.assign(static_cast<std::size_t>(s.nk) * s.nz, NAN);
    r.G.assign(r.V.size(), NAN);
    SolveRequest request;
    request.returnGrids = true;
    if (onDevice) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(vfiGPU(r.V.data(), r.G.data(), s, &request, &r.info), 0);
        testing::internal::GetCapturedStdout();
    } else {
        vfiCPU(r.V.data(), r.G.data(), s, &request, &r.info);
    }
    return r;
}

// Each solve once for both tests, which run in one process: a solve under a
// sanitizer takes seconds.
const Solve& solved(const Settings& s, bool onDevice)
{
    static std::map<std::tuple<bool, MaxType, DeviceSearch, int>, Solve> solves;
    const auto key = std::make_tuple(onDevice, s.maxtype, s.device_search, s.howard);
    auto found = solves.find(key);
    if (found == solves.end())
        found = solves.emplace(key, solve(s, onDevice)).first;
    return found->second;
}

struct Case {
    const char* name;
    bool onDevice;
    MaxType maxtype;
    DeviceSearch search;
    int howard;  // 1, or every howard-th step maximises and the others evaluate the policy
};

const Case cases[] = {
    {"host bisection", false, MaxType::binary, DeviceSearch::full, 1},
    {"host exhaustive with policy evaluation", false, MaxType::grid, DeviceSearch::full, 5},
    {"device full search", true, MaxType::binary, DeviceSearch::full, 1},
    {"device warm search", true, MaxType::binary, DeviceSearch::warm, 1},
    {"device exhaustive with policy evaluation", true, MaxType::grid, DeviceSearch::full, 5},
};

// The chosen grid point lies within one grid step of the closed-form policy,
// and differences of the value function along capital follow B log k.
TEST(LogUtility, PolicyAndValueFollowTheClosedForm)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = brockMirman(c.maxtype, c.search, c.howard);
        const Solve& r = solved(s, c.onDevice);
        ASSERT_TRUE(r.info.converged);
        const std::vector<double>& K = r.info.K;
        const std::vector<double>& Z = r.info.Z;
        const double h = K[1] - K[0];
        const double alpha = s.alpha, beta = s.beta;
        const double B = alpha / (1.0 - alpha * beta);
        double worstSteps = 0.0, worstSlope = 0.0;
        for (int i = 0; i < s.nk; ++i) {
            for (int j = 0; j < s.nz; ++j) {
                const double next = alpha * beta * Z[j] * std::pow(K[i], alpha);
                ASSERT_GE(next, K[0]);  // the grid holds every state's closed-form choice
                ASSERT_LE(next, K[s.nk - 1]);
                const double chosen = K[static_cast<std::size_t>(r.G[i * s.nz + j])];
                worstSteps = std::max(worstSteps, std::fabs(chosen - next) / h);
                if (i > 0) {
                    const double rise = r.V[i * s.nz + j] - r.V[j];
                    const double expected = B * (std::log(K[i]) - std::log(K[0]));
                    worstSlope = std::max(worstSlope, std::fabs(rise - expected) / expected);
                }
            }
        }
        EXPECT_LE(worstSteps, 1.0);
        EXPECT_LT(worstSlope, 1e-3);
        RecordProperty(std::string(c.name) + " policy_grid_steps", std::to_string(worstSteps));
    }
}

// The device solve at eta 1 agrees with the host's as at other eta: values
// to rounding, choices within one grid point.
TEST(LogUtility, DeviceAgreesWithTheHost)
{
    for (const Case& c : cases) {
        if (!c.onDevice)
            continue;
        SCOPED_TRACE(c.name);
        const Settings s = brockMirman(c.maxtype, c.search, c.howard);
        const Solve& d = solved(s, true);
        const Solve& h = solved(s, false);
        EXPECT_NEAR(d.info.steps, h.info.steps, 2);
        for (std::size_t k = 0; k < d.V.size(); ++k) {
            ASSERT_NEAR(d.V[k], h.V[k], 1e-9) << "state " << k;
            ASSERT_LE(std::fabs(d.G[k] - h.G[k]), 1.0) << "state " << k;
        }
    }
}

}  // namespace
