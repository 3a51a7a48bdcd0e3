// Kernel launch: the blocks of a grid are shared out among a persistent pool
// of workers (the calling thread is one of them); the threads of a block run
// one after another, segment by segment between barriers.
#include "devicelayer.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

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

struct Job {
    Dim3 grid, block;
    void (*body)(const void*);
    const void* args;
    long long blocks;
    std::atomic<long long> next{0};  // the next block to hand out
    std::atomic<bool> diverged{false};
};

// Blocks are handed out one at a time to whichever worker is free, so a
// worker that the system delays holds up a launch by one block at most.
void work(Job& job)
{
    for (long long b; (b = job.next.fetch_add(1, std::memory_order_relaxed)) < job.blocks;) {
        blockIdx = Dim3{static_cast<unsigned>(b % job.grid.x), static_cast<unsigned>(b / job.grid.x % job.grid.y),
                        static_cast<unsigned>(b / job.grid.x / job.grid.y)};
        blockDim = job.block;
        gridDim = job.grid;
        if (!runBlock(job.block, job.body, job.args))
            job.diverged.store(true, std::memory_order_relaxed);
    }
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until value differs from old and returns the new value. It spins for
// a short while first: in a solve the next launch follows within a few
// microseconds. Then it sleeps, so that idle workers leave the cores to
// whatever else runs; spinning without end makes every launch wait for a
// worker the system has put aside.
template <class T>
T awaitChange(const std::atomic<T>& value, T old)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(50);
    for (unsigned k = 1;; ++k) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
        if (k % 64 == 0 && Clock::now() > until)
            break;
        cpuRelax();
    }
    T now;
    while ((now = value.load(std::memory_order_acquire)) == old)
        value.wait(old, std::memory_order_acquire);
    return now;
}

int defaultWorkers()
{
    if (const char* text = std::getenv("VFI_DEVICE_WORKERS")) {
        const int n = std::atoi(text);
        if (n >= 1)
            return n;
    }
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The calling thread and workers() - 1 helper threads, which live from the
// first launch to the end of the program (or to the next resize).
class Pool {
public:
    explicit Pool(int workers) { start(workers); }

    int workers() const { return static_cast<int>(helpers_.size()) + 1; }

    void resize(int workers)
    {
        if (workers == this->workers())
            return;
        stop();
        start(workers);
    }

    void run(Job& job)
    {
        if (!helpers_.empty()) {
            job_ = &job;
            busy_.store(static_cast<int>(helpers_.size()), std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
            generation_.notify_all();
        }
        work(job);
        for (int busy = busy_.load(std::memory_order_acquire); busy != 0;)
            busy = awaitChange(busy_, busy);
    }

private:
    void start(int workers)
    {
        const std::uint64_t now = generation_.load();
        for (int k = 1; k < workers; ++k)
            helpers_.emplace_back([this, now] { help(now); });
    }

    void stop()
    {
        stopping_.store(true, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
        helpers_.clear();
        stopping_.store(false, std::memory_order_relaxed);
    }

    void help(std::uint64_t seen)
    {
        for (;;) {
            seen = awaitChange(generation_, seen);
            if (stopping_.load(std::memory_order_relaxed))
                return;
            work(*job_);
            if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                busy_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::atomic<std::uint64_t> generation_{0};  // one more for every launch (and for a stop)
    std::atomic<int> busy_{0};                  // helpers still working on the current launch
    std::atomic<bool> stopping_{false};
    Job* job_ = nullptr;
};

// Never destroyed: helpers wait in the pool when the program exits, and
// exit does not wait for them.
Pool& pool()
{
    static Pool* instance = new Pool(defaultWorkers());
    return *instance;
}

}  // namespace

void barrier() { ++barriersReached; }

bool inSegment(int n) { return segment == n; }

void setWorkers(int n) { pool().resize(std::max(n, 1)); }

int workers() { return pool().workers(); }

Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args)
{
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || threads == 0 || threads > maxThreadsPerBlock)
        return Status::invalidValue;
    Job job{grid, block, body, args, 1ll * grid.x * grid.y * grid.z};
    pool().run(job);
    return job.diverged.load() ? Status::barrierDivergence : Status::success;
}

}  // namespace devicelayer
