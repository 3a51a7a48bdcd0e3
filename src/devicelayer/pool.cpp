// The worker pool: the calling thread and helper threads that wait between
// operations, spinning briefly, then yielding, then sleeping.
#include "pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devicelayer.h"

namespace devicelayer {

namespace {

using Clock = std::chrono::steady_clock;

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
// first operation to the end of the program (or to the next resize).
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

    void run(WorkerTask task, void* context)
    {
        task_ = task;
        context_ = context;
        if (!helpers_.empty()) {
            busy_.store(static_cast<int>(helpers_.size()), std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
            generation_.notify_all();
        }
        task(context, 0, workers());
        for (int busy = busy_.load(std::memory_order_acquire); busy != 0;)
            busy = awaitChange(busy_, busy);
    }

private:
    void start(int workers)
    {
        const std::uint64_t now = generation_.load();
        for (int k = 1; k < workers; ++k)
            helpers_.emplace_back([this, now, k] { help(now, k); });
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

    void help(std::uint64_t seen, int self)
    {
        for (;;) {
            seen = awaitChange(generation_, seen);
            if (stopping_.load(std::memory_order_relaxed))
                return;
            task_(context_, self, workers());
            if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                busy_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    // On lines of their own: the helpers poll generation_ while they finish
    // one after another on busy_.
    alignas(64) std::atomic<std::uint64_t> generation_{0};  // one more for every operation (and for a stop)
    alignas(64) std::atomic<int> busy_{0};                  // helpers still working on the current operation
    alignas(64) std::atomic<bool> stopping_{false};
    WorkerTask task_ = nullptr;  // the current operation
    void* context_ = nullptr;
};

// Destroyed at exit, also when a failure ends the program between operations:
// the helpers are stopped and joined, so none outlives the program's memory.
Pool& pool()
{
    static Pool instance(defaultWorkers());
    return instance;
}

}  // namespace

void runOnEveryWorker(WorkerTask task, void* context) { pool().run(task, context); }

Part partOf(std::size_t n, std::size_t unit, int self, int count)
{
    const std::size_t runs = (n + unit - 1) / unit;
    const auto edge = [&](int k) { return std::min(n, runs * static_cast<std::size_t>(k) / count * unit); };
    return Part{edge(self), edge(self + 1)};
}

void setWorkers(int n) { pool().resize(std::max(n, 1)); }

int workers() { return pool().workers(); }

}  // namespace devicelayer
