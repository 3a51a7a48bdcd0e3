// The CPU device layer on its own: memory kept apart from the host's,
// launches that run every thread once, the block barrier, the vector
// operations and the worker count.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../device/layerArray.h"
#include "balance.h"
#include "devicelayer.h"
#include "testHooks.h"
#include "vectorOperations.h"

namespace dl = devicelayer;

namespace {

using devicetest::LayerArray;

double* deviceDoubles(int n)
{
    void* p = nullptr;
    EXPECT_EQ(dl::deviceMalloc(&p, n * sizeof(double)), dl::Status::success);
    return static_cast<double*>(p);
}

// Fills x[k] = first + k * step on the device.
void fillKernel(double* x, double first, double step)
{
    const unsigned k = dl::blockIdx.x * dl::blockDim.x + dl::threadIdx.x;
    x[k] = first + k * step;
}

std::vector<double> toHost(const double* device, int n)
{
    std::vector<double> host(n);
    EXPECT_EQ(dl::deviceMemcpyToHost(host.data(), device, n * sizeof(double)), dl::Status::success);
    return host;
}

TEST(DeviceMemory, CopyAcceptsOnlyRangesInsideALiveAllocationAndHostDestinations)
{
    double* d = deviceDoubles(8);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{8}, d, 1.0, 1.0), dl::Status::success);
    double host[8] = {};
    std::vector<double> hostSource(8, 0.0);

    EXPECT_EQ(dl::deviceMemcpyToHost(host, d + 2, 6 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(host[0], 3.0);
    EXPECT_EQ(host[5], 8.0);
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d + 2, 7 * sizeof(double)), dl::Status::invalidDevicePointer)
        << "the copy runs past the end of the allocation";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, hostSource.data(), 8 * sizeof(double)), dl::Status::invalidDevicePointer)
        << "the source is host memory";
    const LayerArray other(8);
    EXPECT_EQ(dl::deviceMemcpyToHost(other.p, d, 8 * sizeof(double)), dl::Status::invalidValue)
        << "the destination is device memory";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d, 0), dl::Status::success);

    EXPECT_EQ(dl::deviceFree(d + 1), dl::Status::invalidDevicePointer) << "not the start of an allocation";
    EXPECT_EQ(dl::deviceFree(d), dl::Status::success);
    EXPECT_EQ(dl::deviceFree(d), dl::Status::invalidDevicePointer) << "released twice";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d, sizeof(double)), dl::Status::invalidDevicePointer)
        << "copy from a released allocation";
}

TEST(DeviceMemory, AllocationsBeyondTheCapacityFailUntilMemoryIsReleased)
{
    dl::setMemoryCapacity(1000);
    void* a = nullptr;
    void* b = reinterpret_cast<void*>(1);
    ASSERT_EQ(dl::deviceMalloc(&a, 600), dl::Status::success);
    EXPECT_EQ(dl::deviceMalloc(&b, 600), dl::Status::outOfMemory);
    EXPECT_EQ(b, nullptr) << "a failed allocation yields no pointer";
    ASSERT_EQ(dl::deviceFree(a), dl::Status::success);
    EXPECT_EQ(dl::deviceMalloc(&b, 600), dl::Status::success);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 256, 0u);
    EXPECT_EQ(dl::deviceFree(b), dl::Status::success);
    dl::setMemoryCapacity(std::numeric_limits<std::size_t>::max());

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dl::deviceMalloc(&none, 0), dl::Status::success);
    EXPECT_EQ(none, nullptr);
}

// Memory the caller owns, adopted: a device range the launches and copies
// take, counted as used, refused where it overlaps a live allocation, and
// left to its owner by deviceFree.
TEST(DeviceMemory, AdoptedMemoryIsDeviceMemoryUntilFreedAndStaysTheOwners)
{
    std::vector<double> owned(16, -1.0);
    const std::size_t before = dl::bytesInUse();
    ASSERT_EQ(dl::deviceAdopt(owned.data(), 16 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(dl::bytesInUse(), before + 16 * sizeof(double));
    EXPECT_TRUE(dl::isDeviceRange(owned.data() + 4, 12 * sizeof(double)));
    EXPECT_EQ(dl::deviceAdopt(owned.data() + 8, 8 * sizeof(double)), dl::Status::invalidValue) << "inside the first";
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{2}, dl::Dim3{8}, owned.data(), 1.0, 1.0), dl::Status::success);
    EXPECT_EQ(toHost(owned.data() + 15, 1)[0], 16.0);

    EXPECT_EQ(dl::deviceFree(owned.data()), dl::Status::success);
    EXPECT_EQ(dl::bytesInUse(), before);
    EXPECT_FALSE(dl::isDeviceRange(owned.data(), 1));
    EXPECT_EQ(owned[3], 4.0) << "the memory stays the owner's, as the launch left it";

    const LayerArray allocated(8);
    EXPECT_EQ(dl::deviceAdopt(allocated.p + 2, sizeof(double)), dl::Status::invalidValue) << "inside an allocation";
    ASSERT_EQ(dl::deviceAdopt(owned.data() + 8, 8 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 9 * sizeof(double)), dl::Status::invalidValue) << "runs into the second";
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 8 * sizeof(double)), dl::Status::success) << "ends where it starts";
    EXPECT_EQ(dl::deviceFree(owned.data()), dl::Status::success);
    EXPECT_EQ(dl::deviceFree(owned.data() + 8), dl::Status::success);
    EXPECT_EQ(dl::deviceAdopt(nullptr, 8), dl::Status::invalidValue);
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 0), dl::Status::invalidValue);
}

// Records, for every thread of the grid, how often it ran and whether the
// layer gave it consistent indices.
struct Visits {
    std::atomic<int>* count;
    std::atomic<int>* wrongShape;
};
Visits visits;

void countKernel(double* marker)
{
    const dl::Dim3 b = dl::blockIdx, t = dl::threadIdx, bd = dl::blockDim, gd = dl::gridDim;
    if (b.x >= gd.x || b.y >= gd.y || b.z >= gd.z || t.x >= bd.x || t.y >= bd.y || t.z >= bd.z)
        visits.wrongShape->fetch_add(1);
    const unsigned block = (b.z * gd.y + b.y) * gd.x + b.x;
    const unsigned thread = (t.z * bd.y + t.y) * bd.x + t.x;
    const unsigned threadsPerBlock = bd.x * bd.y * bd.z;
    visits.count[block * threadsPerBlock + thread].fetch_add(1);
    if (block == 0 && thread == 0)  // one writer: the threads run in parallel across blocks
        marker[0] = 1.0;
}

struct Shape {
    dl::Dim3 grid, block;
    int workers;
};

TEST(DeviceLaunch, RunsEveryThreadOfEveryBlockExactlyOnce)
{
    const int allWorkers = dl::workers();
    const LayerArray marker(1);
    const Shape shapes[] = {
        {{512, 1, 1}, {4, 4, 1}, 15},  // the Bellman step's launch at the defaults
        {{512, 1, 1}, {4, 1, 1}, 1},   // the capital grid's launch, one worker
        {{1, 1, 1}, {4, 1, 1}, 4},     // the productivity kernel's single block
        {{3, 5, 2}, {2, 3, 4}, 4},     // every dimension in use
        {{7, 1, 1}, {1024, 1, 1}, 3},  // the largest block
    };
    for (const Shape& shape : shapes) {
        dl::setWorkers(shape.workers);
        const int total = shape.grid.x * shape.grid.y * shape.grid.z * shape.block.x * shape.block.y * shape.block.z;
        std::vector<std::atomic<int>> count(total);
        std::atomic<int> wrongShape{0};
        visits = {count.data(), &wrongShape};
        ASSERT_EQ(dl::launch(countKernel, shape.grid, shape.block, marker.p), dl::Status::success);
        int missed = 0, repeated = 0;
        for (auto& c : count) {
            missed += c.load() == 0;
            repeated += c.load() > 1;
        }
        EXPECT_EQ(missed, 0) << "grid " << shape.grid.x << "x" << shape.grid.y << "x" << shape.grid.z;
        EXPECT_EQ(repeated, 0) << "grid " << shape.grid.x << "x" << shape.grid.y << "x" << shape.grid.z;
        EXPECT_EQ(wrongShape.load(), 0);
    }
    dl::setWorkers(allWorkers);
}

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

TEST(DeviceLaunch, RefusesHostPointersAndShapesADeviceCannotRun)
{
    const LayerArray marker(1);
    std::vector<std::atomic<int>> count(4096);
    std::atomic<int> wrongShape{0};
    visits = {count.data(), &wrongShape};
    double hostMarker = 0.0;
    EXPECT_EQ(dl::launch(countKernel, dl::Dim3{1}, dl::Dim3{4}, &hostMarker), dl::Status::invalidDevicePointer);
    EXPECT_EQ(count[0].load(), 0) << "a refused launch runs nothing";
    EXPECT_EQ(dl::launch(countKernel, dl::Dim3{0}, dl::Dim3{4}, marker.p), dl::Status::invalidValue);
    EXPECT_EQ(dl::launch(countKernel, dl::Dim3{1}, dl::Dim3{1025}, marker.p), dl::Status::invalidValue);
    EXPECT_EQ(dl::launch(countKernel, dl::Dim3{1}, dl::Dim3{32, 32, 2}, marker.p), dl::Status::invalidValue);
    EXPECT_EQ(count[0].load(), 0);
}

TEST(DeviceLaunch, RunsTheBlocksOfALaunchOnAllWorkers)
{
    const int allWorkers = dl::workers();
    static std::mutex mutex;
    static std::set<std::thread::id> seen;
    seen.clear();
    // Each block takes long enough for every worker to pick up some.
    auto recordWorker = [](double* x) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        seen.insert(std::this_thread::get_id());
        x[dl::blockIdx.x] = 1.0;
    };
    void (*kernel)(double*) = recordWorker;
    const LayerArray x(64);
    dl::setWorkers(4);
    EXPECT_EQ(dl::workers(), 4);
    ASSERT_EQ(dl::launch(kernel, dl::Dim3{64}, dl::Dim3{1}, x.p), dl::Status::success);
    EXPECT_EQ(seen.size(), 4u) << "64 blocks on 4 workers";
    dl::setWorkers(1);
    seen.clear();
    ASSERT_EQ(dl::launch(kernel, dl::Dim3{64}, dl::Dim3{1}, x.p), dl::Status::success);
    EXPECT_EQ(seen.size(), 1u);
    dl::setWorkers(allWorkers);
}

// One launch of 64 one-thread blocks on `workers` workers, the worker that
// runs the first block held up in it until the others have run all the rest.
void runWithOneWorkerHeldUp(int workers)
{
    const int allWorkers = dl::workers();
    constexpr int blocks = 64;
    static std::atomic<std::thread::id> heldUp;
    static std::atomic<int> byHeldUp{0}, byOthers{0};
    heldUp = std::thread::id{};
    byHeldUp = 0;
    byOthers = 0;
    auto holdUpTheFirst = [](double* x) {
        x[dl::blockIdx.x] = 1.0;
        std::thread::id none{};
        const bool first = heldUp.compare_exchange_strong(none, std::this_thread::get_id());
        if (!first && heldUp.load() != std::this_thread::get_id()) {
            byOthers.fetch_add(1);
            return;
        }
        byHeldUp.fetch_add(1);
        if (first) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (byOthers.load() < blocks - 1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    void (*kernel)(double*) = holdUpTheFirst;
    const LayerArray x(blocks);
    dl::setWorkers(workers);
    ASSERT_EQ(dl::launch(kernel, dl::Dim3{blocks}, dl::Dim3{1}, x.p), dl::Status::success);
    EXPECT_EQ(byHeldUp.load(), 1) << "blocks the held-up worker ran";
    EXPECT_EQ(byOthers.load(), blocks - 1);
    dl::setWorkers(allWorkers);
}

TEST(DeviceLaunch, OtherWorkersTakeOverTheBlocksOfADelayedOne)
{
    // The worker that runs the launch's first block, usually the calling
    // thread, is held up in it until the other workers have run every other
    // block (or 20 s have passed). Each worker owns an even share of the
    // blocks, so they must take over the rest of the held-up worker's share:
    // on 4 workers, and on more than look at any one share.
    for (const int workers : {4, 12}) {
        SCOPED_TRACE(workers);
        runWithOneWorkerHeldUp(workers);
    }
}

// Block b adds 1 to runs[b].
void countRunKernel(double* runs) { runs[dl::blockIdx.x] += 1.0; }

// The shares of a launch in proportion to the workers' speeds: every block
// in one share, in order; every share at least its least, and otherwise
// within a block of its part of the rest in proportion to its speed.
TEST(DeviceLaunch, SharesFollowTheWorkersSpeeds)
{
    const struct {
        std::uint32_t blocks;
        std::vector<double> speeds;
    } cases[] = {
        {512, std::vector<double>(15, 1.0)},             // the defaults' step, equal speeds
        {512, {3.0, 1.0, 1.0, 1.0}},                     // one worker three times as fast
        {512, {1e-9, 1.0, 1.0, 1e9}},                    // the slowest keeps its least
        {64, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}},  // the fewest blocks that are balanced
        {4097, {0.3, 0.7, 0.2}},                         // shares that do not divide evenly
        {1000, {2.5}},                                   // one worker
    };
    for (const auto& c : cases) {
        const int workers = static_cast<int>(c.speeds.size());
        std::vector<std::uint32_t> edges(workers + 1, 12345);
        dl::detail::balancedEdges(c.blocks, workers, c.speeds.data(), edges.data());
        const std::uint32_t least = c.blocks / (dl::detail::leastShareDivisor * workers);
        double total = 0.0;
        for (double v : c.speeds)
            total += v;
        EXPECT_EQ(edges.front(), 0u);
        EXPECT_EQ(edges.back(), c.blocks);
        for (int w = 0; w < workers; ++w) {
            ASSERT_LE(edges[w], edges[w + 1]) << c.blocks << " blocks, worker " << w;
            const double share = edges[w + 1] - edges[w];
            const double proportional = least + (c.blocks - least * workers) * (c.speeds[w] / total);
            EXPECT_GE(share, least) << c.blocks << " blocks, worker " << w;
            EXPECT_NEAR(share, proportional, 1.0) << c.blocks << " blocks, worker " << w;
        }
    }
}

// Blocks that cost unequally move the shares of a launch shape from one
// launch to the next; every launch must still run every block once.
TEST(DeviceLaunch, LaunchesOnMovingSharesRunEveryBlockOnce)
{
    const int allWorkers = dl::workers();
    constexpr int blocks = 256, launches = 100;
    auto unequalBlocks = [](double* runs) {
        const unsigned b = dl::blockIdx.x;
        double x = 1.0;
        for (unsigned k = 0; k < (b < blocks / 4 ? 20000u : 100u); ++k)
            x = x * 0.999999 + 1e-9;
        runs[b] += x > 0.0 ? 1.0 : 0.0;
    };
    void (*kernel)(double*) = unequalBlocks;
    const LayerArray runs(blocks);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{blocks}, runs.p, 0.0, 0.0), dl::Status::success);
    dl::setWorkers(4);
    for (int l = 0; l < launches; ++l)
        ASSERT_EQ(dl::launch(kernel, dl::Dim3{blocks}, dl::Dim3{1}, runs.p), dl::Status::success);
    dl::setWorkers(allWorkers);
    const std::vector<double> hostRuns = toHost(runs.p, blocks);
    int wrong = 0;
    for (double r : hostRuns)
        wrong += r != launches;
    EXPECT_EQ(wrong, 0) << "blocks not run once in every launch";
}

// On more workers than cores the system keeps some helpers off the cores at
// any moment, so operations issued back to back keep finding helpers that
// come late or not at all; the others must then do their parts, each once.
TEST(DeviceLaunch, BackToBackOperationsOnMoreWorkersThanCoresDoEveryPartOnce)
{
    const int allWorkers = dl::workers();
    constexpr int n = 4096, blocks = 64, rounds = 200;
    const LayerArray x(n);
    const LayerArray y(n);
    const LayerArray runs(blocks);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{n / 64}, dl::Dim3{64}, x.p, 1.0, 0.0), dl::Status::success);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{n / 64}, dl::Dim3{64}, y.p, 0.0, 0.0), dl::Status::success);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{blocks}, runs.p, 0.0, 0.0), dl::Status::success);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{1}, x.p + n - 1, 2.0, 0.0), dl::Status::success);
    dl::setWorkers(4 * dl::usableCores());
    int wrongPositions = 0;
    for (int r = 0; r < rounds; ++r) {
        ASSERT_EQ(dl::launch(countRunKernel, dl::Dim3{blocks}, dl::Dim3{1}, runs.p), dl::Status::success);
        int position = 0;
        const char* failed = nullptr;
        ASSERT_EQ(dl::daxpyThenIdamax(n, 1.0, x.p, 1, y.p, 1, &position, &failed), dl::Status::success);
        wrongPositions += position != n;
    }
    dl::setWorkers(allWorkers);
    EXPECT_EQ(wrongPositions, 0);
    const std::vector<double> hostX = toHost(x.p, n), hostY = toHost(y.p, n), hostRuns = toHost(runs.p, blocks);
    int wrongElements = 0, wrongBlocks = 0;
    for (int k = 0; k < n; ++k)
        wrongElements += hostY[k] != rounds * hostX[k];
    for (int b = 0; b < blocks; ++b)
        wrongBlocks += hostRuns[b] != rounds;
    EXPECT_EQ(wrongElements, 0) << "elements updated other than once a round";
    EXPECT_EQ(wrongBlocks, 0) << "blocks run other than once a launch";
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

TEST(DeviceBlas, AxpyAddsAScaledVectorInPlace)
{
    const LayerArray x(6);
    const LayerArray y(6);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{6}, x.p, 1.0, 1.0), dl::Status::success);    // 1..6
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{6}, y.p, 10.0, 10.0), dl::Status::success);  // 10..60
    ASSERT_EQ(dl::daxpy(6, -1.0, x.p, 1, y.p, 1), dl::Status::success);
    EXPECT_EQ(toHost(y.p, 6), (std::vector<double>{9, 18, 27, 36, 45, 54}));
    ASSERT_EQ(dl::daxpy(3, 2.0, x.p, 2, y.p, 2), dl::Status::success);  // y[0,2,4] += 2*x[0,2,4]
    EXPECT_EQ(toHost(y.p, 6), (std::vector<double>{11, 18, 33, 36, 55, 54}));
    EXPECT_EQ(dl::daxpy(7, 1.0, x.p, 1, y.p, 1), dl::Status::invalidDevicePointer) << "past the end";
    std::vector<double> host(6);
    EXPECT_EQ(dl::daxpy(6, 1.0, x.p, 1, host.data(), 1), dl::Status::invalidDevicePointer);
}

// x[k] = values[k] for a handful of values, written on the device.
void setKernel(double* x, double v0, double v1, double v2, double v3, double v4)
{
    const double v[] = {v0, v1, v2, v3, v4};
    x[dl::threadIdx.x] = v[dl::threadIdx.x];
}

TEST(DeviceBlas, IdamaxGivesTheOneBasedPositionOfTheFirstLargestMagnitude)
{
    struct Case {
        double v[5];
        int n;
        int position;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{0.5, -2.0, 1.0, 1.5, -1.9}, 5, 2},  // a negative entry of largest magnitude
        {{1.0, -3.0, 3.0, -3.0, 2.0}, 5, 2},  // the first of equal magnitudes
        {{1.0, 2.0, 3.0, 4.0, -5.0}, 5, 5},   // the last element
        {{7.0, 2.0, 3.0, 4.0, -5.0}, 5, 1},   // the first element
        {{1.0, -inf, 3.0, inf, 0.0}, 5, 2},   // infinities
        {{1.0, 2.0, 3.0, 4.0, 5.0}, 1, 1},   {{1.0, 2.0, 3.0, 4.0, 5.0}, 0, 0},  // no element
    };
    const LayerArray x(5);
    for (const Case& c : cases) {
        ASSERT_EQ(dl::launch(setKernel, dl::Dim3{1}, dl::Dim3{5}, x.p, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]),
                  dl::Status::success);
        int position = -1;
        ASSERT_EQ(dl::idamax(c.n, x.p, 1, &position), dl::Status::success);
        EXPECT_EQ(position, c.position) << c.v[0] << ", " << c.v[1] << ", " << c.v[2] << ", ... n " << c.n;
    }
    int position = -1;
    EXPECT_EQ(dl::idamax(6, x.p, 1, &position), dl::Status::invalidDevicePointer);
    EXPECT_EQ(position, 0);
}

// Copies a host array to the device through a kernel, the only writer of device memory.
const double* kernelSource = nullptr;
void copyInKernel(double* x, int n)
{
    const int k = static_cast<int>(dl::blockIdx.x * dl::blockDim.x + dl::threadIdx.x);
    if (k < n)
        x[k] = kernelSource[k];
}

LayerArray deviceCopyOf(const std::vector<double>& host)
{
    const int n = static_cast<int>(host.size());
    LayerArray x(n);
    kernelSource = host.data();
    EXPECT_EQ(dl::launch(copyInKernel, dl::Dim3{static_cast<unsigned>((n + 63) / 64)}, dl::Dim3{64}, x.p, n),
              dl::Status::success);
    return x;
}

// The reference: one pass from the first element, replacing the best only by
// a strictly larger magnitude (a NaN first element is never replaced).
int sequentialIamax(const std::vector<double>& x)
{
    int best = 0;
    for (int k = 1; k < static_cast<int>(x.size()); ++k)
        if (std::fabs(x[k]) > std::fabs(x[best]))
            best = k;
    return best + 1;
}

// The search cases: values planted at given indices over small random ones.
using Planted = std::vector<std::pair<int, double>>;  // (index, value)

struct PlantedCase {
    const char* what;
    int n;
    Planted planted;
};

// NaN at first, first + step, ... below end, then the given values.
Planted nanEvery(int first, int step, int end, const Planted& more)
{
    Planted planted;
    for (int k = first; k < end; k += step)
        planted.emplace_back(k, std::numeric_limits<double>::quiet_NaN());
    planted.insert(planted.end(), more.begin(), more.end());
    return planted;
}

TEST(DeviceBlas, VectorOperationsSplitOverWorkersGiveTheResultOfOnePass)
{
    // The layer splits vectors into parts of whole cache lines (8 doubles),
    // one part a worker; the cases put ties, NaNs and the largest element on
    // the edges of those parts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlantedCase cases[] = {
        {"one element", 1, {}},
        {"fewer elements than workers", 9, {{8, 5.0}}},
        {"a tie across a part edge", 100, {{7, -4.0}, {8, 4.0}, {64, 4.0}}},
        {"the largest at the last element", 8192, {{8191, -9.0}}},
        {"a NaN first element wins", 8192, {{0, nan}, {4000, 9.0}}},
        {"NaNs at the start of every part are passed over", 8192, nanEvery(8, 8, 8192, {{4001, 7.0}})},
        {"NaNs only", 9, nanEvery(0, 1, 9, {})},
        {"a part of NaNs only", 200, nanEvery(8, 1, 16, {{150, 3.0}})},
        {"infinities", 8192, {{3000, -INFINITY}, {6000, INFINITY}}},
    };
    const int allWorkers = dl::workers();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    for (const int workers : {1, 3, 15}) {
        dl::setWorkers(workers);
        for (const PlantedCase& c : cases) {
            std::vector<double> x(c.n), y(c.n);
            for (int k = 0; k < c.n; ++k) {
                x[k] = small(random);
                y[k] = small(random);
            }
            for (const auto& [k, v] : c.planted)
                x[k] = v;
            const LayerArray dx = deviceCopyOf(x);
            const LayerArray dy = deviceCopyOf(y);
            int position = -1;
            ASSERT_EQ(dl::idamax(c.n, dx.p, 1, &position), dl::Status::success);
            EXPECT_EQ(position, sequentialIamax(x)) << c.what << ", " << workers << " workers";

            ASSERT_EQ(dl::daxpy(c.n, 0.3, dx.p, 1, dy.p, 1), dl::Status::success);
            const std::vector<double> got = toHost(dy.p, c.n);
            int wrong = 0;
            for (int k = 0; k < c.n; ++k) {
                const double product = 0.3 * x[k];
                const double expected = y[k] + product;
                wrong += !(got[k] == expected || (std::isnan(got[k]) && std::isnan(expected)));
            }
            EXPECT_EQ(wrong, 0) << c.what << ", " << workers << " workers";

            // The fused form, over the planted vector as y: the same y as
            // daxpy, and the position idamax gives in that y afterwards.
            std::vector<double> fusedY(c.n);
            for (int k = 0; k < c.n; ++k) {
                const double product = -1.0 * y[k];
                fusedY[k] = x[k] + product;
            }
            const LayerArray fx = deviceCopyOf(y);
            const LayerArray fy = deviceCopyOf(x);
            const char* failed = "none";
            position = -1;
            ASSERT_EQ(dl::daxpyThenIdamax(c.n, -1.0, fx.p, 1, fy.p, 1, &position, &failed), dl::Status::success);
            EXPECT_EQ(failed, nullptr);
            EXPECT_EQ(position, sequentialIamax(fusedY)) << c.what << ", fused, " << workers << " workers";
            const std::vector<double> fused = toHost(fy.p, c.n);
            wrong = 0;
            for (int k = 0; k < c.n; ++k)
                wrong += !(fused[k] == fusedY[k] || (std::isnan(fused[k]) && std::isnan(fusedY[k])));
            EXPECT_EQ(wrong, 0) << c.what << ", fused, " << workers << " workers";
        }
    }
    dl::setWorkers(allWorkers);
}

TEST(DeviceBlas, FusedAxpyAndIamaxNameThePartThatFailsItsChecks)
{
    const LayerArray x(4);
    const LayerArray y(4);
    std::vector<double> host(4);
    struct Case {
        const char* what;
        int n;
        const double* x;
        int incx;
        double* y;
        dl::Status status;
        const char* failed;
    };
    const Case cases[] = {
        {"y on the host", 4, x.p, 1, host.data(), dl::Status::invalidDevicePointer, "daxpy"},
        {"x past the end", 5, x.p, 1, y.p, dl::Status::invalidDevicePointer, "daxpy"},
        {"a stride of 0", 4, x.p, 0, y.p, dl::Status::invalidValue, "daxpy"},
        {"no element", 0, x.p, 1, y.p, dl::Status::success, nullptr},
    };
    for (const Case& c : cases) {
        int position = -1;
        const char* failed = "none";
        EXPECT_EQ(dl::daxpyThenIdamax(c.n, 1.0, c.x, c.incx, c.y, 1, &position, &failed), c.status) << c.what;
        EXPECT_EQ(position, 0) << c.what;
        if (c.failed == nullptr)
            EXPECT_EQ(failed, nullptr) << c.what;
        else
            EXPECT_STREQ(failed, c.failed) << c.what;
    }
}

// The launch with the search of the change in its pass: copyInKernel's
// blocks of 64 threads write x, 64 elements a block, and the search of y - x
// must find what daxpy then idamax find, whichever worker ran, or took
// over, each block. Of y only the element found is written.
TEST(DeviceBlas, LaunchWithTheChangeSearchFindsWhatAxpyThenIamaxFind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlantedCase cases[] = {
        {"one block", 64, {{5, 3.0}}},
        {"a tie across a block edge, the earlier wins", 256, {{63, -4.0}, {64, 4.0}, {200, 4.0}}},
        {"the largest at the last element", 8192, {{8191, -9.0}}},
        {"a NaN first element wins", 8192, {{0, nan}, {4000, 9.0}}},
        {"NaNs at the start of every other block are passed over", 8192, nanEvery(64, 64, 8192, {{4001, 7.0}})},
        {"NaNs only", 128, nanEvery(0, 1, 128, {})},
        {"a block of NaNs only", 256, nanEvery(64, 1, 128, {{150, 3.0}})},
        {"infinities", 8192, {{3000, -INFINITY}, {6000, INFINITY}}},
    };
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const int allWorkers = dl::workers();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    // 4 workers a core: helpers come late, and others run their parts.
    for (const int workers : {1, 3, 15, 4 * dl::usableCores()}) {
        dl::setWorkers(workers);
        for (const PlantedCase& c : cases) {
            std::vector<double> x(c.n), y(c.n);
            for (int k = 0; k < c.n; ++k) {
                x[k] = small(random);
                y[k] = small(random);
            }
            for (const auto& [k, d] : c.planted) {  // y - x is d exactly
                y[k] = 0.0;
                x[k] = -d;
            }
            std::vector<double> difference(c.n);
            for (int k = 0; k < c.n; ++k) {
                const double product = -1.0 * x[k];
                difference[k] = y[k] + product;
            }
            // keepY: y, read by others meanwhile, is not written at all.
            for (const bool keepY : {false, true}) {
                const LayerArray dy = deviceCopyOf(y);
                const LayerArray dx(c.n);
                kernelSource = x.data();
                const dl::Change change{c.n, 64, -1.0, dx.p, dy.p, keepY};
                int position = -1;
                const char* failed = "none";
                ASSERT_EQ(
                    dl::launchThenLargestChange(change, &position, &failed, copyInKernel,
                                                dl::Dim3{static_cast<unsigned>(c.n / 64)}, dl::Dim3{64}, dx.p, c.n),
                    dl::Status::success);
                EXPECT_EQ(failed, nullptr);
                const std::string where =
                    std::string(c.what) + ", " + std::to_string(workers) + " workers" + (keepY ? ", y kept" : "");
                ASSERT_EQ(position, sequentialIamax(difference)) << where;
                const std::vector<double> written = toHost(dx.p, c.n);
                const std::vector<double> after = toHost(dy.p, c.n);
                int notWritten = 0, wrong = 0;
                for (int k = 0; k < c.n; ++k) {
                    notWritten += !same(written[k], x[k]);
                    wrong += !same(after[k], k == position - 1 && !keepY ? difference[k] : y[k]);
                }
                EXPECT_EQ(notWritten, 0) << where << ": the launch ran";
                EXPECT_EQ(wrong, 0) << where;
            }
        }
    }
    dl::setWorkers(allWorkers);
}

TEST(DeviceBlas, LaunchWithTheChangeSearchNamesThePartThatFails)
{
    const LayerArray x(128);
    const LayerArray y(128);
    std::vector<double> host(128);
    double hostMarker = 0.0;
    struct Case {
        const char* what;
        dl::Change change;
        unsigned blocks;
        double* kernelArgument;
        dl::Status status;
        const char* failed;
    };
    const Case cases[] = {
        {"y on the host", {128, 64, -1.0, x.p, host.data()}, 2, x.p, dl::Status::invalidDevicePointer, "daxpy"},
        {"x past the end", {192, 64, -1.0, x.p, y.p}, 3, x.p, dl::Status::invalidDevicePointer, "daxpy"},
        {"fewer elements than the blocks hold", {128, 64, -1.0, x.p, y.p}, 3, x.p, dl::Status::invalidValue, "daxpy"},
        {"no element", {0, 64, -1.0, x.p, y.p}, 2, x.p, dl::Status::invalidValue, "daxpy"},
        {"a kernel argument on the host",
         {128, 64, -1.0, x.p, y.p},
         2,
         &hostMarker,
         dl::Status::invalidDevicePointer,
         "launch"},
        {"a grid of no blocks", {128, 64, -1.0, x.p, y.p}, 0, x.p, dl::Status::invalidValue, "daxpy"},
    };
    for (const Case& c : cases) {
        int position = -1;
        const char* failed = "none";
        EXPECT_EQ(dl::launchThenLargestChange(c.change, &position, &failed, fillKernel, dl::Dim3{c.blocks},
                                              dl::Dim3{64}, c.kernelArgument, 1.0, 1.0),
                  c.status)
            << c.what;
        EXPECT_EQ(position, 0) << c.what;
        EXPECT_STREQ(failed, c.failed) << c.what;
    }
}

// The affinity mask of every thread that ran a block of a launch on
// `workers` workers, the calling thread's first.
std::vector<cpu_set_t> masksOfTheWorkers(int workers)
{
    static std::mutex mutex;
    static std::vector<std::pair<std::thread::id, cpu_set_t>> seen;
    seen.clear();
    // Each block takes long enough for every worker to pick up some.
    auto recordMask = [](double* x) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cpu_set_t mask;
        EXPECT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
        std::lock_guard lock(mutex);
        if (std::none_of(seen.begin(), seen.end(), [](const auto& s) { return s.first == std::this_thread::get_id(); }))
            seen.emplace_back(std::this_thread::get_id(), mask);
        x[dl::blockIdx.x] = 1.0;
    };
    void (*kernel)(double*) = recordMask;
    const LayerArray x(64);
    dl::setWorkers(workers);
    EXPECT_EQ(dl::launch(kernel, dl::Dim3{64}, dl::Dim3{1}, x.p), dl::Status::success);
    std::vector<cpu_set_t> masks;
    cpu_set_t callers;
    EXPECT_EQ(sched_getaffinity(0, sizeof callers, &callers), 0);
    masks.push_back(callers);
    for (const auto& [thread, mask] : seen)
        if (thread != std::this_thread::get_id())
            masks.push_back(mask);
    return masks;
}

// As many workers as the process's cores: each helper on one of those cores
// of its own, the calling thread left as it was. Fewer: every thread free
// to run on any of them.
TEST(DeviceWorkers, KeepHelpersOnACoreEachOnlyWhenAsManyAsTheCores)
{
    const int allWorkers = dl::workers();
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    const int cores = CPU_COUNT(&process);
    if (cores < 3)
        GTEST_SKIP() << "needs 3 cores, has " << cores;

    // The helpers that picked up blocks; one the system delays may pick up none.
    const std::vector<cpu_set_t> pinned = masksOfTheWorkers(cores);
    const std::vector<cpu_set_t> free = masksOfTheWorkers(cores - 1);
    dl::setWorkers(allWorkers);

    EXPECT_TRUE(CPU_EQUAL(&pinned[0], &process)) << "the calling thread";
    ASSERT_GE(pinned.size(), 2u) << "no helper ran a block";
    cpu_set_t helpersCores;
    CPU_ZERO(&helpersCores);
    for (std::size_t k = 1; k < pinned.size(); ++k) {
        cpu_set_t inProcess;
        CPU_AND(&inProcess, &pinned[k], &process);
        EXPECT_EQ(CPU_COUNT(&pinned[k]), 1) << "helper " << k;
        EXPECT_EQ(CPU_COUNT(&inProcess), 1) << "helper " << k << " on one of the process's cores";
        CPU_OR(&helpersCores, &helpersCores, &pinned[k]);
    }
    EXPECT_EQ(CPU_COUNT(&helpersCores), static_cast<int>(pinned.size()) - 1) << "each helper on a core of its own";

    ASSERT_GE(free.size(), 2u) << "no helper ran a block";
    for (std::size_t k = 0; k < free.size(); ++k)
        EXPECT_TRUE(CPU_EQUAL(&free[k], &process)) << "thread " << k;
}

TEST(DeviceWorkers, CountsTheCoresOfTheAffinityMask)
{
    cpu_set_t cpus;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    EXPECT_EQ(dl::usableCores(), CPU_COUNT(&cpus));
    const int allWorkers = dl::workers();
    dl::setWorkers(0);
    EXPECT_EQ(dl::workers(), 1) << "at least the calling thread";
    dl::setWorkers(allWorkers);
}

}  // namespace
