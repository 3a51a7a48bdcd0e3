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
// The clock is first read after 64 looks: a clock read waits for the loads
// before it, so one on entry would make the caller's look at each helper's
// line in turn a round trip of its own.
template <class T>
T awaitChange(const std::atomic<T>& value, T old)
{
    Clock::time_point spinUntil{}, yieldUntil{};
    for (unsigned k = 1;; ++k) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
        if (k % 64 == 0) {
            const Clock::time_point t = Clock::now();
            if (k == 64) {
                spinUntil = t + std::chrono::microseconds(5);
                yieldUntil = t + std::chrono::milliseconds(1);
            } else if (t > yieldUntil) {
                break;
            } else if (t > spinUntil) {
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
// Hand-out is one store the helpers watch. A helper takes part in an
// operation only while the operation is open: it announces itself on its own
// line, then checks that the caller has not closed the operation. The caller
// closes it once its own run of the task has returned, which means every
// piece of work has been taken, and then waits only for the helpers that
// announced themselves. So a helper the system has not scheduled in time
// holds up nothing: the others, and the caller, do its share.
class Pool {
public:
    explicit Pool(int workers) { start(workers); }
    ~Pool() { stop(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int workers() const { return static_cast<int>(threads_.size()) + 1; }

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
        if (count == 1) {
            task(context, 0, count);
            return;
        }
        task_ = task;
        context_ = context;
        const std::uint64_t operation = generation_.load(std::memory_order_relaxed) + 1;
        generation_.store(operation, std::memory_order_release);
        generation_.notify_all();
        task(context, 0, count);
        // With the announcements, the two sides of a store-then-load
        // handshake: a helper that the caller does not see announced sees
        // the operation closed.
        closed_.store(operation, std::memory_order_seq_cst);
        for (int k = 1; k < count; ++k) {
            Helper& helper = helpers_[k];
            if (helper.entered.load(std::memory_order_seq_cst) != operation)
                continue;
            for (std::uint64_t done = helper.left.load(std::memory_order_acquire); done != operation;)
                done = awaitChange(helper.left, done);
        }
    }

private:
    // What the caller reads of one helper, on a line of its own.
    struct alignas(64) Helper {
        std::atomic<std::uint64_t> entered{0};  // the last operation this helper took part in
        std::atomic<std::uint64_t> left{0};     // the last operation this helper finished its part of
    };

    void start(int workers)
    {
        const std::uint64_t now = generation_.load();
        helpers_ = std::make_unique<Helper[]>(workers);
        for (int k = 1; k < workers; ++k)
            threads_.emplace_back([this, now, k, workers] { help(now, k, workers); });
    }

    void stop()
    {
        stopping_.store(true, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        stopping_.store(false, std::memory_order_relaxed);
    }

    void help(std::uint64_t seen, int self, int count)
    {
        Helper& me = helpers_[self];
        for (;;) {
            seen = awaitChange(generation_, seen);
            if (stopping_.load(std::memory_order_relaxed))
                return;
            me.entered.store(seen, std::memory_order_seq_cst);
            if (closed_.load(std::memory_order_seq_cst) < seen)  // else done without this helper
                task_(context_, self, count);
            // Also after no run: the caller may have seen the announcement.
            me.left.store(seen, std::memory_order_release);
            me.left.notify_one();
        }
    }

    std::vector<std::thread> threads_;  // the helpers
    std::unique_ptr<Helper[]> helpers_;  // one per worker; the calling thread's is unused
    // On lines of their own: the helpers poll generation_ between operations.
    alignas(64) std::atomic<std::uint64_t> generation_{0};  // one more for every operation (and for a stop)
    alignas(64) std::atomic<std::uint64_t> closed_{0};      // the last operation the caller closed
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

void runOnWorkers(WorkerTask task, void* context) { pool().run(task, context); }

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
