// The worker pool: the calling thread and helper threads that wait between
// operations, spinning briefly, then yielding, then sleeping.
#include "pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "devicelayer.h"
#include "environment.h"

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

// The calling thread and workers() - 1 helper threads, which live from the
// first operation to the end of the program (or to the next resize).
// Hand-out is one store the helpers watch; each helper reports the end of
// its part on a line of its own, so finishing helpers never queue on one
// shared counter, and the caller reads their lines.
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
        const int count = workers();
        task_ = task;
        context_ = context;
        const std::uint64_t operation = generation_.load(std::memory_order_relaxed) + 1;
        if (count > 1) {
            generation_.store(operation, std::memory_order_release);
            generation_.notify_all();
        }
        task(context, 0, count);
        for (int k = 1; k < count; ++k)
            for (std::uint64_t done = finished_[k].operation.load(std::memory_order_acquire); done != operation;)
                done = awaitChange(finished_[k].operation, done);
    }

private:
    struct alignas(64) Finished {
        std::atomic<std::uint64_t> operation{0};  // the last operation this helper finished
    };

    void start(int workers)
    {
        const std::uint64_t now = generation_.load();
        finished_ = std::make_unique<Finished[]>(workers);
        for (int k = 1; k < workers; ++k) {
            finished_[k].operation.store(now, std::memory_order_relaxed);
            helpers_.emplace_back([this, now, k, workers] { help(now, k, workers); });
        }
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

    void help(std::uint64_t seen, int self, int count)
    {
        for (;;) {
            seen = awaitChange(generation_, seen);
            if (stopping_.load(std::memory_order_relaxed))
                return;
            task_(context_, self, count);
            finished_[self].operation.store(seen, std::memory_order_release);
            finished_[self].operation.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::unique_ptr<Finished[]> finished_;  // one per worker; the calling thread's is unused
    // On a line of its own: the helpers poll it between operations.
    alignas(64) std::atomic<std::uint64_t> generation_{0};  // one more for every operation (and for a stop)
    alignas(64) std::atomic<bool> stopping_{false};
    WorkerTask task_ = nullptr;  // the current operation
    void* context_ = nullptr;
};

// Destroyed at exit, also when a failure ends the program between operations:
// the helpers are stopped and joined, so none outlives the program's memory.
Pool& pool()
{
    static Pool instance(environment().workers > 0 ? environment().workers : usableCores());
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

int usableCores()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::clamp(CPU_COUNT(&cpus), 1, maxWorkers);
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, maxWorkers);
}

void setWorkers(int n) { pool().resize(std::clamp(n, 1, maxWorkers)); }

int workers() { return pool().workers(); }

}  // namespace devicelayer
