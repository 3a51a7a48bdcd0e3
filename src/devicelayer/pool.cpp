// The worker pool: the calling thread and helper threads that wait between
// operations, spinning briefly, then yielding, then sleeping.
#include "pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "devicelayer.h"
#include "environment.h"
#include "solveState.h"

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
// whatever else runs.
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

// The cores the helpers of a pool of `workers` are kept on, one each: when
// the workers are as many as the cores the process may run on, every core
// but the calling thread's. The system places threads woken together on
// cores it sees idle at that moment, sometimes two on one; two workers that
// then trade their core between launches (a waiting worker yields it) have
// both run too recently for the system to move either, and each runs at
// half speed for as long as the pool lives. Empty otherwise: with fewer
// workers the rest of the cores are another program's to share.
std::vector<int> coresOfHelpers(int workers)
{
    cpu_set_t allowed;
    if (workers < 2 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) != workers)
        return {};
    const int callers = sched_getcpu();
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cores.size()) < workers - 1; ++cpu)
        if (CPU_ISSET(cpu, &allowed) && cpu != callers)
            cores.push_back(cpu);
    if (static_cast<int>(cores.size()) != workers - 1)
        return {};
    return cores;
}

void keepOnCore(std::thread& thread, int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pthread_setaffinity_np(thread.native_handle(), sizeof one, &one);
}

// The calling thread and workers() - 1 helper threads, which live from the
// first operation to the end of the program (or to the next resize).
// Hand-out is one store the helpers watch. A helper takes up an operation
// only while it is open: it announces itself on its own line, then checks
// that the caller has not closed the operation. The caller closes it when its
// own part is done, runs the parts of the helpers it does not see announced,
// and waits for the others. So a helper the system has not scheduled in time
// (another program on its core) holds up nothing.
class alignas(64) Pool {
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
        // the operation closed, and its part is the caller's. (Both may see
        // the other's store: the helper then reports that it did not run.)
        closed_.store(operation, std::memory_order_seq_cst);
        bool absent[maxWorkers];
        for (int k = 1; k < count; ++k)
            absent[k] = helpers_[k].entered.load(std::memory_order_seq_cst) != operation;
        for (int k = 1; k < count; ++k)
            if (absent[k])
                task(context, k, count);
        for (int k = 1; k < count; ++k) {
            if (absent[k])
                continue;
            const std::atomic<std::uint64_t>& left = helpers_[k].left;
            std::uint64_t done = left.load(std::memory_order_acquire);
            while (done >> 1 != operation)
                done = awaitChange(left, done);
            if ((done & 1) == 0)
                task(context, k, count);
        }
    }

private:
    // What the caller reads of one helper, on a line of its own.
    struct alignas(64) Helper {
        std::atomic<std::uint64_t> entered{0};  // the last operation this helper announced itself for
        // Twice the last operation this helper was done with, plus 1 if it ran its part.
        std::atomic<std::uint64_t> left{0};
    };

    // Where the system refuses a helper thread (a limit on threads or on
    // virtual memory, which every thread's stack counts against), the
    // helpers started are stopped again, the calling thread is the one
    // worker left, and startProblem() says how many could be started of how
    // many asked: the solve fails rather than run on fewer than it was given.
    void start(int workers)
    {
        problem_.clear();
        const std::uint64_t now = generation_.load();
        helpers_ = std::make_unique<Helper[]>(workers);
        try {
            threads_.reserve(static_cast<std::size_t>(workers - 1));
            const std::vector<int> cores = coresOfHelpers(workers);
            for (int k = 1; k < workers; ++k) {
                threads_.emplace_back([this, now, k, workers] { help(now, k, workers); });
                if (!cores.empty())
                    keepOnCore(threads_.back(), cores[static_cast<std::size_t>(k - 1)]);
            }
        } catch (const std::system_error& error) {
            refused(workers, error.code().message());
        } catch (const std::bad_alloc&) {
            refused(workers, "out of memory");
        }
    }

    void refused(int workers, const std::string& why)
    {
        const int started = static_cast<int>(threads_.size()) + 1;
        stop();
        problem_ = "the device layer could start only " + std::to_string(started) + " of the " +
                   std::to_string(workers) + " worker threads asked for (" + why + "): set VFI_DEVICE_WORKERS to " +
                   std::to_string(started) + " or fewer, or raise the process's limits (ulimit -u, ulimit -v)";
    }

public:
    // Why the last start gave fewer workers than asked, or empty.
    const std::string& startProblem() const { return problem_; }

private:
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
            const bool open = closed_.load(std::memory_order_seq_cst) < seen;
            if (open)
                task_(context_, self, count);
            // Also after no run, which the caller may not know of yet.
            me.left.store(seen << 1 | std::uint64_t{open}, std::memory_order_release);
            me.left.notify_one();
        }
    }

    std::vector<std::thread> threads_;   // the helpers
    std::unique_ptr<Helper[]> helpers_;  // one per worker; the calling thread's is unused
    // What a helper reads to take up an operation, on one line of its own:
    // the helpers poll generation_ between operations, and the one transfer
    // of the line that shows a new operation brings the rest with it.
    alignas(64) std::atomic<std::uint64_t> generation_{0};  // one more for every operation (and for a stop)
    std::atomic<std::uint64_t> closed_{0};                  // the last operation the caller closed
    std::atomic<bool> stopping_{false};
    WorkerTask task_ = nullptr;  // the current operation
    void* context_ = nullptr;
    std::string problem_;
};

// Destroyed at exit, also when a failure ends the program between operations:
// the helpers are stopped and joined, so none outlives the program's memory.
Pool& pool()
{
    static Pool instance(environment().workers > 0 ? environment().workers : usableCores());
    return instance;
}

}  // namespace

void runOnEveryWorker(WorkerTask task, void* context)
{
    if (detail::onOwnWorker())
        task(context, 0, 1);
    else
        pool().run(task, context);
}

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

int workers() { return detail::onOwnWorker() ? 1 : pool().workers(); }

const char* workersProblem()
{
    if (detail::onOwnWorker())
        return nullptr;  // the pool's helpers are not needed
    const std::string& problem = pool().startProblem();
    return problem.empty() ? nullptr : problem.c_str();
}

}  // namespace devicelayer
