// Kernel launch: the blocks of a grid in parallel on the OpenMP workers, the
// threads of a block one after another, segment by segment between barriers.
#include "devicelayer.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace devicelayer {

thread_local Dim3 threadIdx;
thread_local Dim3 blockIdx;
thread_local Dim3 blockDim;
thread_local Dim3 gridDim;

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
        for (unsigned z = 0; z < block.z; ++z)
            for (unsigned y = 0; y < block.y; ++y)
                for (unsigned x = 0; x < block.x; ++x) {
                    threadIdx = Dim3{x, y, z};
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

}  // namespace

void barrier() { ++barriersReached; }

bool inSegment(int n) { return segment == n; }

void setWorkers(int n) { omp_set_num_threads(std::max(n, 1)); }

int workers() { return omp_get_max_threads(); }

Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args)
{
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || threads == 0 || threads > maxThreadsPerBlock)
        return Status::invalidValue;
    const long long blocks = 1ll * grid.x * grid.y * grid.z;
    std::atomic<bool> diverged{false};
    // Equal shares of consecutive blocks per worker: the blocks of a launch
    // cost about the same, and a fixed partition needs no hand-out.
#pragma omp parallel for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
        blockIdx = Dim3{static_cast<unsigned>(b % grid.x),
                        static_cast<unsigned>(b / grid.x % grid.y),
                        static_cast<unsigned>(b / grid.x / grid.y)};
        blockDim = block;
        gridDim = grid;
        if (!runBlock(block, body, args))
            diverged.store(true, std::memory_order_relaxed);
    }
    return diverged.load() ? Status::barrierDivergence : Status::success;
}

}  // namespace devicelayer
