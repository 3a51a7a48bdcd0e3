// The GPU solver on a small grid: its solution beside the host solver's, what
// it reports per step, what crosses back from the device, its two output
// lines, and how a failing device operation ends the program.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "deviceTest.h"
#include "devicelayer.h"
#include "host.h"
#include "testHooks.h"
#include "vfiGPU.h"

namespace {

const int states = nk * nz;

struct Solution {
    std::vector<double> V = std::vector<double>(states, NAN), G = std::vector<double>(states, NAN);
    SolveResult info;
    std::vector<double> changes;
};

void recordChange(int steps, double change, void* context)
{
    auto* s = static_cast<Solution*>(context);
    EXPECT_EQ(steps, static_cast<int>(s->changes.size()) + 1);
    s->changes.push_back(change);
}

Solution solveOnDevice()
{
    Solution s;
    SolveRequest request;
    request.onStep = recordChange;
    request.context = &s;
    testing::internal::CaptureStdout();
    vfiGPU(s.V.data(), s.G.data(), &request, &s.info);
    testing::internal::GetCapturedStdout();
    return s;
}

TEST(VfiGPU, AgreesWithTheHostSolver)
{
    const Solution d = solveOnDevice();
    Solution h;
    vfiCPU(h.V.data(), h.G.data(), nullptr, &h.info);
    EXPECT_NEAR(d.info.steps, h.info.steps, 2);
    for (int s = 0; s < states; ++s) {
        ASSERT_NEAR(d.V[s], h.V[s], 1e-9) << "state " << s;
        ASSERT_EQ(d.G[s], std::trunc(d.G[s])) << "state " << s;
        ASSERT_LE(std::fabs(d.G[s] - h.G[s]), 1.0) << "state " << s;
    }
}

TEST(VfiGPU, ReportsEveryStepAndStopsAtTheTolerance)
{
    const Solution d = solveOnDevice();
    ASSERT_GT(d.info.steps, 3);
    ASSERT_EQ(static_cast<int>(d.changes.size()), d.info.steps);
    EXPECT_EQ(d.info.change, d.changes.back());
    EXPECT_LE(std::fabs(d.changes.back()), tol);
    for (int k = 0; k + 1 < d.info.steps; ++k)
        ASSERT_GT(std::fabs(d.changes[k]), tol) << "step " << k + 1;
}

// Per step the one double of the change, at the end the value and policy
// functions; nothing else.
TEST(VfiGPU, CopiesOneDoublePerStepAndTheResultsOnce)
{
    const std::size_t before = devicelayer::bytesCopiedToHost();
    const Solution d = solveOnDevice();
    const std::size_t copied = devicelayer::bytesCopiedToHost() - before;
    EXPECT_EQ(copied, sizeof(double) * (d.info.steps + 2 * static_cast<std::size_t>(states)));
}

// The solver prints nothing: its result carries the allocation and solve
// times, which vfi prints.
TEST(VfiGPU, ReturnsTheAllocationAndSolveTimesAndPrintsNothing)
{
    std::vector<double> V(states), G(states);
    SolveResult result;
    testing::internal::CaptureStdout();
    ASSERT_EQ(vfiGPU(V.data(), G.data(), nullptr, &result), 0);
    EXPECT_EQ(vfiGPU(V.data(), G.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(result.allocationSeconds.has_value());
    ASSERT_TRUE(result.solveSeconds.has_value());
    EXPECT_GE(*result.allocationSeconds, 0.0);
    EXPECT_GE(*result.solveSeconds, 0.0);
}

// A failed device operation is reported on stderr, ends the solve with
// status 1 and leaves no device array behind.
TEST(VfiGPUFailure, AFailedAllocationIsReportedAndReleasesTheOthers)
{
    std::vector<double> V(states, 7.0), G(states, 7.0);
    // Room for K, Z, P and the first value array, not for the second.
    const std::size_t room = sizeof(double) * (nk + nz + nz * nz + states) + states;
    devicelayer::setMemoryCapacity(room);
    testing::internal::CaptureStderr();
    const int status = vfiGPU(V.data(), G.data());
    const std::string error = testing::internal::GetCapturedStderr();
    devicelayer::setMemoryCapacity(std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, "vfi: deviceMalloc failed for the second value array: out of device memory\n");
    EXPECT_EQ(devicelayer::bytesInUse(), 0u);
    EXPECT_EQ(V[0], 7.0);
    EXPECT_EQ(G[0], 7.0);
}

// The change of a step is a position from 1; a change of no element ends the
// solve with a message instead of addressing the array.
TEST(VfiGPUFailure, AChangeOfNoElementIsAFailureNeverAnIndex)
{
    devicetest::DeviceArray after(8), before(8);
    before.fill(1.0);
    gpu::Blas blas;
    const gpu::StepChange change{8, 4, after.p, before.p, "the change"};
    // after := 3 everywhere, so before - after is -2 everywhere: the first element.
    EXPECT_EQ(
        gpu::launchThenChange(blas, change, "fill", devicetest::fillKernel, gpu::dims(2), gpu::dims(4), after.p, 3.0),
        1);
    EXPECT_EQ(before.host()[0], -2.0);
    const gpu::StepChange empty{0, 4, after.p, before.p, "the change"};
    testing::internal::CaptureStderr();
    EXPECT_THROW(
        gpu::launchThenChange(blas, empty, "fill", devicetest::fillKernel, gpu::dims(2), gpu::dims(4), after.p, 3.0),
        gpu::DeviceFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vfi: daxpy failed for the change: invalid value\n");
}

TEST(VfiGPUFailure, ACopyFromHostMemoryIsAFailure)
{
    std::vector<double> host(4), other(4);
    testing::internal::CaptureStderr();
    EXPECT_THROW(gpu::copyToHost(other.data(), host.data(), 4, "V"), gpu::DeviceFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vfi: deviceMemcpyToHost failed for V: not a device address\n");
}

}  // namespace
