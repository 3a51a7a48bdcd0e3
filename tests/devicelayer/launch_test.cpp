// Launches on the device layer (layerLaunch.h): every thread of every block
// run once, on every worker, in shares that follow the workers' speeds; and a
// launch with the search of the change it makes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "balance.h"
#include "devicelayer.h"
#include "layerTest.h"
#include "vectorOperations.h"

namespace {

using namespace layertest;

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

}  // namespace
