// With a tolerance of 1 or more the GPU solver runs no Bellman step: the
// caller's value array receives the initial value function.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "deviceTest.h"
#include "devicelayer.h"
#include "host.h"
#include "testHooks.h"
#include "vfiGPU.h"

namespace {

void countStep(int, double, void* context) { ++*static_cast<int*>(context); }

TEST(VfiGPUNoStep, ReturnsTheInitialValueFunction)
{
    ASSERT_GE(tol, 1.0);
    std::vector<double> V(nk * nz, NAN), G(nk * nz, NAN);
    int calls = 0;
    SolveRequest request;
    request.onStep = countStep;
    request.context = &calls;
    SolveResult info;
    const std::size_t before = devicelayer::bytesCopiedToHost();
    testing::internal::CaptureStdout();
    vfiGPU(V.data(), G.data(), &request, &info);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(devicelayer::bytesCopiedToHost() - before, 2 * sizeof(double) * nk * nz);
    EXPECT_EQ(info.steps, 0);
    EXPECT_EQ(info.change, 1.0);
    EXPECT_EQ(calls, 0);

    const devicetest::DeviceModel d;
    EXPECT_EQ(V, d.V0.host());
}

// Asked for them, the result carries the grids and the transition matrix the
// solver built on the device, bit for bit, copied after the value and policy
// functions.
TEST(VfiGPUNoStep, HandsBackTheGridsItBuilt)
{
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveRequest request;
    request.returnGrids = true;
    SolveResult result;
    const std::size_t before = devicelayer::bytesCopiedToHost();
    vfiGPU(V.data(), G.data(), &request, &result);
    EXPECT_EQ(devicelayer::bytesCopiedToHost() - before, sizeof(double) * (2 * nk * nz + nk + nz + nz * nz));
    const devicetest::DeviceModel d;
    EXPECT_EQ(result.K, d.K.host());
    EXPECT_EQ(result.Z, d.Z.host());
    EXPECT_EQ(result.P, d.P.host());
}

}  // namespace
