// The kernel side of the device layer (layerKernel.h): lane groups that
// cover every thread once, and the block barrier.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "devicelayer.h"
#include "layerTest.h"

namespace {

using namespace layertest;

// A kernel that takes lanesPerCall threads per call, and counts each of them.
int lanesPerCall = 1;
std::atomic<int> callsTakingTooMany{0};

void countLanesKernel(double*)
{
    const dl::Dim3 bd = dl::blockDim, gd = dl::gridDim, b = dl::blockIdx;
    const int lanes = dl::takeThreads(lanesPerCall);
    if (lanes < 1 || lanes > lanesPerCall)
        callsTakingTooMany.fetch_add(1);
    const unsigned block = (b.z * gd.y + b.y) * gd.x + b.x;
    for (int l = 0; l < lanes; ++l) {
        const dl::Dim3 t = dl::threadOfLane(l);
        if (t.x >= bd.x || t.y >= bd.y || t.z >= bd.z)
            visits.wrongShape->fetch_add(1);
        visits.count[block * bd.x * bd.y * bd.z + (t.z * bd.y + t.y) * bd.x + t.x].fetch_add(1);
    }
}

// Lanes cover the threads of a block in order, the last call of a block
// taking what is left when the block's thread count is no multiple of the lanes.
TEST(DeviceLaunch, LaneGroupsCoverEveryThreadExactlyOnce)
{
    const int allWorkers = dl::workers();
    const struct {
        Shape shape;
        int lanes;
    } cases[] = {
        {{{512, 1, 1}, {4, 4, 1}, 15}, 4},  // the Bellman step's launch at the defaults
        {{{5, 1, 1}, {3, 3, 1}, 2}, 4},     // 9 threads a block: a tail of one
        {{{3, 2, 1}, {2, 3, 4}, 4}, 5},     // lanes spanning y and z
        {{{4, 1, 1}, {7, 1, 1}, 1}, 8},     // more lanes than threads
        {{{4, 1, 1}, {6, 1, 1}, 3}, 1},     // one thread a call, as without lanes
    };
    for (const auto& c : cases) {
        dl::setWorkers(c.shape.workers);
        lanesPerCall = c.lanes;
        const Shape& shape = c.shape;
        const int total = shape.grid.x * shape.grid.y * shape.grid.z * shape.block.x * shape.block.y * shape.block.z;
        std::vector<std::atomic<int>> count(total);
        std::atomic<int> wrongShape{0};
        visits = {count.data(), &wrongShape};
        ASSERT_EQ(dl::launch(countLanesKernel, shape.grid, shape.block, static_cast<double*>(nullptr)),
                  dl::Status::success);
        int wrong = 0;
        for (auto& n : count)
            wrong += n.load() != 1;
        EXPECT_EQ(wrong, 0) << c.lanes << " lanes, block " << shape.block.x << "x" << shape.block.y << "x"
                            << shape.block.z;
        EXPECT_EQ(wrongShape.load(), 0);
    }
    EXPECT_EQ(callsTakingTooMany.load(), 0);
    lanesPerCall = 1;
    dl::setWorkers(allWorkers);
}

// Each thread writes its index, waits at the barrier, then reads its right
// neighbour's entry and, after a second barrier, its left neighbour's result.
void neighbourKernel(double* a, double* b, double* c)
{
    const unsigned n = dl::blockDim.x;
    const unsigned base = dl::blockIdx.x * n;
    const unsigned t = dl::threadIdx.x;
    if (dl::inSegment(0))
        a[base + t] = base + t;
    dl::barrier();
    if (dl::inSegment(1))
        b[base + t] = a[base + (t + 1) % n];
    dl::barrier();
    if (dl::inSegment(2))
        c[base + t] = b[base + (t + n - 1) % n];
}

TEST(DeviceLaunch, BarrierMakesEveryWriteBeforeItVisibleToTheWholeBlockAfterIt)
{
    const int blocks = 6, n = 64;
    const LayerArray a(blocks * n);
    const LayerArray b(blocks * n);
    const LayerArray c(blocks * n);
    ASSERT_EQ(dl::launch(neighbourKernel, dl::Dim3{blocks}, dl::Dim3{n}, a.p, b.p, c.p), dl::Status::success);
    const std::vector<double> hb = toHost(b.p, blocks * n), hc = toHost(c.p, blocks * n);
    for (int block = 0; block < blocks; ++block)
        for (int t = 0; t < n; ++t) {
            ASSERT_EQ(hb[block * n + t], block * n + (t + 1) % n) << "block " << block << " thread " << t;
            ASSERT_EQ(hc[block * n + t], block * n + t) << "block " << block << " thread " << t;
        }
}

void divergentKernel(double* a)
{
    if (dl::threadIdx.x == 0)
        dl::barrier();
    a[dl::threadIdx.x] = 1.0;
}

TEST(DeviceLaunch, ReportsThreadsThatReachDifferentBarriers)
{
    const LayerArray a(4);
    EXPECT_EQ(dl::launch(divergentKernel, dl::Dim3{1}, dl::Dim3{4}, a.p), dl::Status::barrierDivergence);
}

}  // namespace
