// The device layer's workers (layerWorkers.h): the helpers kept on a core
// each, and the cores of the affinity mask.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "devicelayer.h"
#include "layerTest.h"

namespace {

using namespace layertest;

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
