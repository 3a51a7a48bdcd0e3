// The GPU solver's launch shapes, with the kernels' own thread-to-state
// mapping, reach every state (every capital point) exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "deviceTest.h"

namespace {

using namespace gpu;

// visits[i*nz + j] counts the threads that took state (i, j); a thread whose
// indices fall outside the nk x nz states counts in visits[nk*nz].
VFI_KERNEL void countStates(int nk, int nz, double* visits)
{
    const int i = capitalIndex();
    const int j = productivityIndex();
    const bool inside = 0 <= i && i < nk && 0 <= j && j < nz;
    std::atomic_ref<double>(visits[inside ? i * nz + j : nk * nz]).fetch_add(1.0);
}

TEST(DeviceLaunchShapes, EveryStateIsTakenByExactlyOneThread)
{
    const struct {
        int nk, nz, block_size;
    } cases[] = {{nk, nz, block_size}, {64, 2, 8}, {12, 3, 4}, {7, 5, 1}};
    for (const auto& c : cases) {
        const int states = c.nk * c.nz;
        devicetest::DeviceArray visits(states + 1);
        visits.fill(0.0);
        const LaunchShape shape = stateShape(c.nk, c.nz, c.block_size);
        launch("countStates", countStates, shape.grid, shape.block, c.nk, c.nz, visits.p);
        const std::vector<double> v = visits.host();
        EXPECT_EQ(std::vector<double>(v.begin(), v.end() - 1), std::vector<double>(states, 1.0))
            << "nk " << c.nk << " nz " << c.nz << " block_size " << c.block_size;
        EXPECT_EQ(v.back(), 0.0) << "threads outside the states";
    }
}

// The warm step's blocks on the device layer: block_size times the largest
// power of two that divides nk, leaves every worker 16 blocks and keeps a
// block within 1024 threads; every state still in exactly one block.
TEST(DeviceLaunchShapes, WarmStepBlocksAreAsWideAsTheWorkersAndTheBlockLimitAllow)
{
    const struct {
        int nk, nz, block_size, workers, width;
    } cases[] = {
        {2048, 4, 4, 1, 128},   // 16 blocks
        {2048, 4, 4, 15, 8},    // 256 blocks, 16 would give 128 < 240
        {2048, 16, 4, 1, 64},   // 64 x 16 threads, the most a block has
        {1536, 4, 4, 1, 64},    // 24 blocks; 128 would give 12
        {96, 4, 4, 1, 4},       // 24 blocks already; 8 would give 12
        {2048, 4, 4, 1000, 4},  // more workers than blocks: block_size
        {12, 3, 4, 1, 4},       // 12 is not a multiple of 8
    };
    for (const auto& c : cases) {
        const LaunchShape shape = warmStepShape(c.nk, c.nz, c.block_size, c.workers);
        EXPECT_EQ(shape.block.x, static_cast<unsigned>(c.width))
            << "nk " << c.nk << " nz " << c.nz << " block_size " << c.block_size << " workers " << c.workers;
        EXPECT_EQ(shape.block.y, static_cast<unsigned>(c.nz));
        EXPECT_EQ(shape.grid.x * shape.block.x, static_cast<unsigned>(c.nk));
    }
}

// The productivity kernel's barrier orders the threads of one block only.
TEST(DeviceLaunchShapes, ProductivityLaunchIsOneBlockOfAllStates)
{
    const LaunchShape productivity = productivityShape(nz);
    EXPECT_EQ(productivity.grid.x * productivity.grid.y * productivity.grid.z, 1u);
    EXPECT_EQ(productivity.block.x * productivity.block.y * productivity.block.z, static_cast<unsigned>(nz));
}

// kGrid's launch writes every point of K: a grid filled with NaN first has none left.
TEST(DeviceLaunchShapes, CapitalGridLaunchWritesEveryPoint)
{
    devicetest::DeviceModel d;
    d.K.fill(NAN);
    const LaunchShape capital = capitalShape(nk, block_size);
    launch("kGrid", gpu::kGrid, capital.grid, capital.block, nk, nz, beta, alpha, delta, d.Z.p, d.K.p);
    for (double k : d.K.host())
        ASSERT_FALSE(std::isnan(k));
}

}  // namespace
