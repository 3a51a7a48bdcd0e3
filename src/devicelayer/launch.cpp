// Kernel launch: the blocks of a grid are shared out among the workers of
// the pool; the threads of a block run one after another, segment by segment
// between barriers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

#include "balance.h"
#include "devicelayer.h"
#include "environment.h"
#include "grid.h"
#include "pool.h"
#include "solveState.h"
#include "testHooks.h"

namespace devicelayer {

namespace {

thread_local int segment = 0;          // the segment the running pass executes
thread_local int barriersReached = 0;  // barriers the running thread has passed in this pass

// Runs every thread of the current block, one segment at a time. Returns
// false when the threads do not all reach the same number of barriers.
bool runBlock(Dim3 block, void (*body)(const void*), const void* args)
{
    const unsigned threads = block.x * block.y * block.z;
    for (int pass = 0;; ++pass) {
        int most = 0;
        int fewest = INT_MAX;
        segment = pass;
        Dim3 index{0, 0, 0};
        for (unsigned t = 0; t < threads;) {
            threadIdx = index;
            detail::firstThreadOfCall = t;
            detail::threadsOfCall = 1;
            barriersReached = 0;
            body(args);
            most = std::max(most, barriersReached);
            fewest = std::min(fewest, barriersReached);
            const auto ran = static_cast<unsigned>(detail::threadsOfCall);
            t += ran;
            index = ran <= block.x ? detail::indexAfter(index, ran, block) : detail::threadInBlock(block, t);
        }
        if (fewest != most)
            return false;
        if (most <= pass)  // no barrier after this segment: the block is done
            return true;
    }
}

// What one worker holds of the running launch, on a line of its own: the
// blocks of its share not yet handed out, [front, back), packed in one word
// (front in the low half, back in the high half read as a signed number);
// how many blocks of its share it ran itself and in what time, and the time
// it spent running blocks, which the calling thread reads once every worker
// has finished.
struct alignas(64) Share {
    std::atomic<std::uint64_t> bounds{0};
    std::uint32_t ownBlocks = 0;
    long long ownNanoseconds = 0;
    long long workingNanoseconds = 0;
};

constexpr std::uint64_t pack(std::uint32_t front, std::uint32_t back) { return std::uint64_t{back} << 32 | front; }
constexpr long long frontOf(std::uint64_t bounds) { return static_cast<std::uint32_t>(bounds); }
constexpr long long backOf(std::uint64_t bounds) { return static_cast<std::int32_t>(bounds >> 32); }
constexpr std::uint64_t backUnit = std::uint64_t{1} << 32;

// The shares of the running launch, kept from one launch to the next: the
// pool runs one operation at a time, and a launch allocates nothing.
Share shares[maxWorkers];

struct Job {
    Dim3 grid, block;
    void (*body)(const void*);
    const void* args;
    AfterBlock after;
    const void* afterContext;
    std::uint64_t number;  // one more for every launch
    std::atomic<bool> diverged{false};
};

using Clock = std::chrono::steady_clock;

long long nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Written by the thread that issues launches (and by a solve scope on its
// own worker once, at its end), read by launchTimes.
std::atomic<long long> launchWallNanoseconds{0};
std::atomic<long long> launchWorkingNanoseconds{0};

// The owner takes the first block of its share, other workers the last,
// each with one read-modify-write that never has to be retried, however
// many workers reach for the same share. One that finds the share empty
// still moves its end past the other; the owner stops at its first miss and
// a thief leaves a share at its first, so front stays at most one past the
// grid and back at most workers below front: neither half carries into the other.
bool takeFirst(Share& share, std::uint32_t& block)
{
    const std::uint64_t bounds = share.bounds.fetch_add(1, std::memory_order_relaxed);
    if (frontOf(bounds) >= backOf(bounds))
        return false;
    block = static_cast<std::uint32_t>(frontOf(bounds));
    return true;
}

// A thief looks before its first take from a share (most shares are empty
// by then), not before the next ones: a look and a take are two transfers
// of a line the owner keeps writing.
bool looksTakeable(const Share& share)
{
    const std::uint64_t seen = share.bounds.load(std::memory_order_relaxed);
    return frontOf(seen) < backOf(seen);
}

bool takeLast(Share& share, std::uint32_t& block)
{
    const std::uint64_t bounds = share.bounds.fetch_sub(backUnit, std::memory_order_relaxed);
    if (frontOf(bounds) >= backOf(bounds))
        return false;
    block = static_cast<std::uint32_t>(backOf(bounds) - 1);
    return true;
}

// Which shares their owners have found empty, which they then stay: for
// each worker, on a line of its own, the number of the last launch in which
// it did. A worker done with its share looks at these lines instead of at
// every other worker's share line, which the owners keep taking from their
// caches; each is written once a launch, with a store, since workers that
// finish together would each wait for the others' turns at a line they all
// modified.
struct alignas(64) Emptied {
    std::atomic<std::uint64_t> launch{0};
};
Emptied emptied[maxWorkers];

bool mayHoldBlocks(int worker, std::uint64_t launch)
{
    return emptied[worker].launch.load(std::memory_order_relaxed) != launch;
}

void markEmpty(int worker, std::uint64_t launch) { emptied[worker].launch.store(launch, std::memory_order_relaxed); }

// The index of block b of the grid, counted x fastest.
Dim3 blockOfGrid(Dim3 grid, std::uint32_t b) { return Dim3{b % grid.x, b / grid.x % grid.y, b / grid.x / grid.y}; }

void runBlockAt(Job& job, Dim3 index, std::uint32_t block, int self)
{
    blockIdx = index;
    if (!runBlock(job.block, job.body, job.args))
        job.diverged.store(true, std::memory_order_relaxed);
    if (job.after != nullptr)
        job.after(job.afterContext, block, self);
}

// Each worker owns a contiguous share of the blocks, nearly the same in
// every launch (see balance.h), so that the states it writes in one Bellman
// step, and the neighbouring values it reads in the next, stay in its core's
// cache. The owner takes its blocks in order, so it steps from one block's
// index to the next. Returns how many it ran.
std::uint32_t runOwnShare(Job& job, int self)
{
    blockDim = job.block;
    gridDim = job.grid;
    std::uint32_t block = 0;
    std::uint32_t ran = 0;
    if (takeFirst(shares[self], block)) {
        Dim3 index = blockOfGrid(job.grid, block);
        runBlockAt(job, index, block, self);
        ++ran;
        while (takeFirst(shares[self], block)) {
            index = detail::indexAfter(index, 1, job.grid);
            runBlockAt(job, index, block, self);
            ++ran;
        }
    }
    markEmpty(self, job.number);
    return ran;
}

// How many shares a worker done with its own looks at: those of the workers
// just before it. Each look is a transfer of a line another core writes, and
// every worker looks once a launch; a delayed share still has this many
// workers that take it over.
constexpr int sharesLookedAt = 4;

// A worker done with its share takes the blocks of the shares just before
// its own one at a time, from their far ends, next to its own share, whose
// neighbouring values its core holds; so the workers still finish within
// about a block of each other when the system delays one. It passes over the
// shares whose owners found them empty. Every share is run to its end by its
// owner in any case.
void takeOverOthersShares(Job& job, int self, int workers)
{
    std::uint32_t block = 0;
    const auto before = [workers](int w) { return w == 0 ? workers - 1 : w - 1; };
    int looked = 0;
    for (int other = before(self); other != self && looked < sharesLookedAt; other = before(other), ++looked)
        if (mayHoldBlocks(other, job.number) && looksTakeable(shares[other]))
            while (takeLast(shares[other], block))
                runBlockAt(job, blockOfGrid(job.grid, block), block, self);
}

// A solve on a worker of its own runs every block itself, in order, as the
// one worker of a pool runs its share.
void runEveryBlockHere(Job& job)
{
    blockDim = job.block;
    gridDim = job.grid;
    const std::uint32_t blocks = job.grid.x * job.grid.y * job.grid.z;
    Dim3 index{0, 0, 0};
    for (std::uint32_t b = 0; b < blocks; ++b, index = detail::indexAfter(index, 1, job.grid))
        runBlockAt(job, index, b, 0);
}

void work(void* context, int self, int workers)
{
    Job& job = *static_cast<Job*>(context);
    Share& mine = shares[self];
    const Clock::time_point start = Clock::now();
    mine.ownBlocks = runOwnShare(job, self);
    mine.ownNanoseconds = nanosecondsSince(start);
    takeOverOthersShares(job, self, workers);
    mine.workingNanoseconds = nanosecondsSince(start);
}

// The shares of launches of as many blocks as the last one on as many
// workers, and each worker's speed on its own share (blocks a nanosecond,
// each launch's measure averaged with the ones before, so that one delayed
// launch moves a share by half; 0 before its first). Kept by the thread
// that issues launches. Grids of fewer blocks are split evenly.
struct Balance {
    std::uint32_t blocks = 0;
    int workers = 0;
    double speed[maxWorkers] = {};
    std::uint32_t edge[maxWorkers + 1] = {};
};
Balance balance;

// Balanced grids: at least this many blocks a worker.
constexpr unsigned long long balancedBlocksPerWorker = 2 * detail::leastShareDivisor;

void startBalance(std::uint32_t blocks, int workers)
{
    balance.blocks = blocks;
    balance.workers = workers;
    for (int w = 0; w < workers; ++w) {
        balance.speed[w] = 0.0;
        balance.edge[w] = static_cast<std::uint32_t>(partOf(blocks, 1, w, workers).first);
    }
    balance.edge[workers] = blocks;
}

// After a launch of the balanced shape: the workers' speeds on their own
// shares, and the shares of the next launch, once every worker's speed is known.
void rebalance()
{
    bool everySpeedKnown = true;
    for (int w = 0; w < balance.workers; ++w) {
        const Share& share = shares[w];
        if (share.ownBlocks > 0 && share.ownNanoseconds > 0) {
            const double measured = share.ownBlocks / static_cast<double>(share.ownNanoseconds);
            balance.speed[w] = balance.speed[w] == 0.0 ? measured : 0.5 * (balance.speed[w] + measured);
        }
        everySpeedKnown = everySpeedKnown && balance.speed[w] > 0.0;
    }
    if (everySpeedKnown)
        detail::balancedEdges(balance.blocks, balance.workers, balance.speed, balance.edge);
}

}  // namespace

void detail::addLaunchTimes(const SolveState& state)
{
    launchWallNanoseconds.fetch_add(state.launchWallNanoseconds, std::memory_order_relaxed);
    launchWorkingNanoseconds.fetch_add(state.launchWorkingNanoseconds, std::memory_order_relaxed);
}

LaunchTimes launchTimes()
{
    return LaunchTimes{launchWallNanoseconds.load() * 1e-9, launchWorkingNanoseconds.load() * 1e-9};
}

void barrier() { ++barriersReached; }

bool inSegment(int n) { return segment == n; }

Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args)
{
    return runGridThen(grid, block, body, args, nullptr, nullptr);
}

Status runGridThen(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args, AfterBlock after,
                   const void* context)
{
    if (const Status refused = admit("launch"); refused != Status::success)
        return refused;
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    const unsigned long long blocks = 1ull * grid.x * grid.y * grid.z;
    // Fewer than 2^31 - 1 blocks, so that a share's ends stay in their halves.
    if (blocks == 0 || blocks >= INT32_MAX || threads == 0 || threads > maxThreadsPerBlock)
        return Status::invalidValue;
    const Clock::time_point start = Clock::now();
    if (detail::SolveState* solve = detail::currentSolve; solve != nullptr && solve->ownWorker) {
        Job job{grid, block, body, args, after, context, 0};
        runEveryBlockHere(job);
        const long long took = nanosecondsSince(start);
        solve->launchWallNanoseconds += took;
        solve->launchWorkingNanoseconds += took;
        return job.diverged.load() ? Status::barrierDivergence : Status::success;
    }
    const int count = workers();
    static std::atomic<std::uint64_t> launches{0};
    Job job{grid, block, body, args, after, context, launches.fetch_add(1, std::memory_order_relaxed) + 1};
    const bool balanced = blocks >= balancedBlocksPerWorker * count;
    if (balanced && (balance.blocks != blocks || balance.workers != count))
        startBalance(static_cast<std::uint32_t>(blocks), count);
    for (int w = 0; w < count; ++w) {
        const Part part = balanced ? Part{balance.edge[w], balance.edge[w + 1]} : partOf(blocks, 1, w, count);
        shares[w].bounds.store(pack(static_cast<std::uint32_t>(part.first), static_cast<std::uint32_t>(part.end)),
                               std::memory_order_relaxed);
    }
    runOnEveryWorker(work, &job);
    if (balanced)
        rebalance();
    long long working = 0;
    for (int w = 0; w < count; ++w)
        working += shares[w].workingNanoseconds;
    launchWallNanoseconds.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
    launchWorkingNanoseconds.fetch_add(working, std::memory_order_relaxed);
    return job.diverged.load() ? Status::barrierDivergence : Status::success;
}

}  // namespace devicelayer
