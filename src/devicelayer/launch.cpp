// Kernel launch: the blocks of a grid are shared out among the workers of
// the pool; the threads of a block run one after another, segment by segment
// between barriers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>

#include "devicelayer.h"
#include "pool.h"

namespace devicelayer {

namespace {

constexpr unsigned maxThreadsPerBlock = 1024;

thread_local int segment = 0;          // the segment the running pass executes
thread_local int barriersReached = 0;  // barriers the running thread has passed in this pass

// Runs every thread of the current block, one segment at a time. Returns
// false when the threads do not all reach the same number of barriers.
bool runBlock(Dim3 block, void (*body)(const void*), const void* args)
{
    for (int pass = 0;; ++pass) {
        int most = 0;
        int fewest = INT_MAX;
        const unsigned threads = block.x * block.y * block.z;
        for (unsigned t = 0; t < threads; t += static_cast<unsigned>(detail::threadsOfCall)) {
            threadIdx = detail::threadInBlock(block, t);
            detail::firstThreadOfCall = t;
            detail::threadsOfCall = 1;
            segment = pass;
            barriersReached = 0;
            body(args);
            most = std::max(most, barriersReached);
            fewest = std::min(fewest, barriersReached);
        }
        if (fewest != most)
            return false;
        if (most <= pass)  // no barrier after this segment: the block is done
            return true;
    }
}

// The blocks of a launch not yet handed out from one worker's share:
// [front, back), packed in one word so that the owner, taking blocks from the
// front, and other workers, taking them from the back, agree on every block.
struct alignas(64) Share {
    std::atomic<std::uint64_t> bounds{0};
};

constexpr std::uint64_t pack(std::uint32_t front, std::uint32_t back)
{
    return std::uint64_t{back} << 32 | front;
}
constexpr std::uint32_t frontOf(std::uint64_t bounds) { return static_cast<std::uint32_t>(bounds); }
constexpr std::uint32_t backOf(std::uint64_t bounds) { return static_cast<std::uint32_t>(bounds >> 32); }

struct Job {
    Dim3 grid, block;
    void (*body)(const void*);
    const void* args;
    long long blocks;
    std::unique_ptr<Share[]> shares;  // one per worker
    std::atomic<bool> diverged{false};
    std::atomic<long long> workingNanoseconds{0};
};

using Clock = std::chrono::steady_clock;

long long nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

std::atomic<long long> launchWallNanoseconds{0};
std::atomic<long long> launchWorkingNanoseconds{0};

// Takes one block from an end of a share, if any is left: its owner takes
// the first, the other workers the last.
enum class End { front, back };
bool takeBlock(Share& share, End end, std::uint32_t& block)
{
    std::uint64_t bounds = share.bounds.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t front = frontOf(bounds), back = backOf(bounds);
        if (front >= back)
            return false;
        const bool fromFront = end == End::front;
        const std::uint64_t rest = fromFront ? pack(front + 1, back) : pack(front, back - 1);
        if (share.bounds.compare_exchange_weak(bounds, rest, std::memory_order_relaxed)) {
            block = fromFront ? front : back - 1;
            return true;
        }
    }
}

void runBlockOfGrid(Job& job, long long b)
{
    blockIdx = Dim3{static_cast<unsigned>(b % job.grid.x), static_cast<unsigned>(b / job.grid.x % job.grid.y),
                    static_cast<unsigned>(b / job.grid.x / job.grid.y)};
    blockDim = job.block;
    gridDim = job.grid;
    if (!runBlock(job.block, job.body, job.args))
        job.diverged.store(true, std::memory_order_relaxed);
}

// Each worker owns the same contiguous share of the blocks in every launch,
// so that the states it writes in one Bellman step, and the neighbouring
// values it reads in the next, stay in its core's cache. A worker done with
// its share takes the others' blocks one at a time, from the far end, so the
// workers still finish within about a block of each other when the system
// delays one.
void runBlocks(Job& job, int self, int workers)
{
    std::uint32_t block = 0;
    while (takeBlock(job.shares[self], End::front, block))
        runBlockOfGrid(job, block);
    for (int k = 1; k < workers; ++k) {
        Share& other = job.shares[(self + k) % workers];
        while (takeBlock(other, End::back, block))
            runBlockOfGrid(job, block);
    }
}

void work(void* context, int self, int workers)
{
    Job& job = *static_cast<Job*>(context);
    const Clock::time_point start = Clock::now();
    runBlocks(job, self, workers);
    job.workingNanoseconds.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
}

}  // namespace

LaunchTimes launchTimes()
{
    return LaunchTimes{launchWallNanoseconds.load() * 1e-9, launchWorkingNanoseconds.load() * 1e-9};
}

void barrier() { ++barriersReached; }

bool inSegment(int n) { return segment == n; }

Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args)
{
    if (injectedFault("launch"))
        return Status::injectedFault;
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    const unsigned long long blocks = 1ull * grid.x * grid.y * grid.z;
    if (blocks == 0 || blocks > UINT32_MAX || threads == 0 || threads > maxThreadsPerBlock)
        return Status::invalidValue;
    const Clock::time_point start = Clock::now();
    const int count = workers();
    Job job{grid, block, body, args, static_cast<long long>(blocks), std::make_unique<Share[]>(count)};
    for (int w = 0; w < count; ++w) {
        const Part part = partOf(blocks, 1, w, count);
        job.shares[w].bounds.store(pack(static_cast<std::uint32_t>(part.first), static_cast<std::uint32_t>(part.end)),
                                   std::memory_order_relaxed);
    }
    runOnEveryWorker(work, &job);
    launchWallNanoseconds.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
    launchWorkingNanoseconds.fetch_add(job.workingNanoseconds.load(), std::memory_order_relaxed);
    return job.diverged.load() ? Status::barrierDivergence : Status::success;
}

}  // namespace devicelayer
