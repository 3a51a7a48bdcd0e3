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
    int workers;
    std::atomic<long long> next{0};  // the next block to hand out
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

// Blocks are handed out in runs to whichever worker is free, each run half
// the remaining blocks' fair share, down to single blocks at the end: the
// workers seldom meet at the counter, and they finish close together even
// when the system delays one of them.
void runBlocks(Job& job)
{
    for (;;) {
        long long first = job.next.load(std::memory_order_relaxed);
        long long count;
        do {
            if (first >= job.blocks)
                return;
            count = std::max(1ll, (job.blocks - first) / (2ll * job.workers));
        } while (!job.next.compare_exchange_weak(first, first + count, std::memory_order_relaxed));
        for (long long b = first; b < first + count; ++b) {
            blockIdx = Dim3{static_cast<unsigned>(b % job.grid.x),
                            static_cast<unsigned>(b / job.grid.x % job.grid.y),
                            static_cast<unsigned>(b / job.grid.x / job.grid.y)};
            blockDim = job.block;
            gridDim = job.grid;
            if (!runBlock(job.block, job.body, job.args))
                job.diverged.store(true, std::memory_order_relaxed);
        }
    }
}

void work(Job& job)
{
    const Clock::time_point start = Clock::now();
    runBlocks(job);
    job.workingNanoseconds.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until value differs from old and returns the new value: first a
// few microseconds of spinning, then, up to a millisecond, yielding the core
// between looks, then sleeping. In a solve the next launch follows within
// tens of microseconds; a sleeping worker costs a wake-up per launch, and one
// that spins without yielding takes the core from busy workers and from
// whatever else runs. Measured on 15 cores, at the defaults, per Bellman step:
// 20 us of spinning then sleep 560 us, 500 us of spinning 460 us, this 455 us;
// with four cores taken by other work 880, 1140 and 640 us.
template <class T>
T awaitChange(const std::atomic<T>& value, T old)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point spinUntil = start + std::chrono::microseconds(5);
    const Clock::time_point yieldUntil = start + std::chrono::milliseconds(1);
    for (unsigned k = 1;; ++k) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
        if (k % 64 == 0) {
            const Clock::time_point t = Clock::now();
            if (t > yieldUntil)
                break;
            if (t > spinUntil) {
                std::this_thread::yield();
                continue;
            }
        }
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
    ~Pool() { stop(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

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

// Destroyed at exit, also when a failure ends the program between launches:
// the helpers are stopped and joined, so none outlives the program's memory.
Pool& pool()
{
    static Pool instance(defaultWorkers());
    return instance;
}

}  // namespace

LaunchTimes launchTimes()
{
    return LaunchTimes{launchWallNanoseconds.load() * 1e-9, launchWorkingNanoseconds.load() * 1e-9};
}

void barrier() { ++barriersReached; }

bool inSegment(int n) { return segment == n; }

void setWorkers(int n) { pool().resize(std::max(n, 1)); }

int workers() { return pool().workers(); }

Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args)
{
    if (injectedFault("launch"))
        return Status::injectedFault;
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || threads == 0 || threads > maxThreadsPerBlock)
        return Status::invalidValue;
    Pool& workers = pool();
    const Clock::time_point start = Clock::now();
    Job job{grid, block, body, args, 1ll * grid.x * grid.y * grid.z, workers.workers()};
    workers.run(job);
    launchWallNanoseconds.fetch_add(nanosecondsSince(start), std::memory_order_relaxed);
    launchWorkingNanoseconds.fetch_add(job.workingNanoseconds.load(), std::memory_order_relaxed);
    return job.diverged.load() ? Status::barrierDivergence : Status::success;
}

}  // namespace devicelayer
