// Device solves issued from several threads at once, each on a worker of its
// own: every one gives the bytes of the same solve alone on every worker.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "devicelayer.h"
#include "globalvars.h"
#include "vfiGPU.h"

namespace {

struct Solution {
    std::vector<double> V, G;
    SolveResult info;
    int status = -1;
};

Solution solve(const Settings& settings, DevicePlacement placement)
{
    Solution s;
    const std::size_t states = static_cast<std::size_t>(settings.nk) * static_cast<std::size_t>(settings.nz);
    s.V.assign(states, 0.0);
    s.G.assign(states, 0.0);
    SolveRequest request;
    request.placement = placement;
    s.status = vfiGPU(s.V.data(), s.G.data(), settings, &request, &s.info);
    return s;
}

bool sameBytes(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(DeviceSolvesSideBySide, EachGivesTheBytesOfTheSameSolveAlone)
{
    ASSERT_TRUE(vfiDeviceSolvesSideBySide());
    std::vector<Settings> cases(4, buildSettings);
    cases[1].beta = 0.9;
    cases[2].device_search = DeviceSearch::warm;
    cases[3].howard = 3;
    devicelayer::setWorkers(3);
    std::vector<Solution> alone;
    for (const Settings& settings : cases)
        alone.push_back(solve(settings, DevicePlacement::process));

    // Every case twice, all at once, each on a worker of its own.
    std::vector<Solution> beside(2 * cases.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < beside.size(); ++i)
        threads.emplace_back([&, i] { beside[i] = solve(cases[i % cases.size()], DevicePlacement::ownWorker); });
    for (std::thread& thread : threads)
        thread.join();

    for (std::size_t i = 0; i < beside.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i % cases.size()));
        const Solution& a = alone[i % cases.size()];
        const Solution& b = beside[i];
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        EXPECT_GT(a.info.steps, 3);
        EXPECT_EQ(b.info.steps, a.info.steps);
        EXPECT_TRUE(b.info.change == a.info.change);
        EXPECT_TRUE(sameBytes(b.V, a.V)) << "the value function";
        EXPECT_TRUE(sameBytes(b.G, a.G)) << "the policy";
    }
}

}  // namespace
