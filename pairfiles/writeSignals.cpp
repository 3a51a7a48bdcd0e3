#include "writeSignals.h"

#include <unistd.h>
#include <climits>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Interrupts: held until the writers are done (see writeSignals.h).
const int heldSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Faults: never held, since a handler that returns from a real fault faults again.
const int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS};
// Every other signal whose default action ends the process, besides the realtime ones.
const int endingSignals[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,  SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The tables a handler reads. A slot's text is written only inside a busy
// section and while the slot is not live, so a handler, which acts only once
// it has closed the gate with no writer busy, reads settled text.
constexpr std::size_t temporarySlotCount = 64;
constexpr std::size_t writerSlotCount = 64;
struct TemporarySlot {
    std::atomic<bool> live{false};
    char path[PATH_MAX];
};
struct WriterSlot {
    std::atomic<bool> live{false};
    std::size_t length = 0;
    char message[512];
};
TemporarySlot temporarySlots[temporarySlotCount];
WriterSlot writerSlots[writerSlotCount];

// The gate: how many threads are in a busy section, and closedBit while a
// handler removes the temporaries (set only when none is busy).
constexpr unsigned closedBit = 1u << 31;
std::atomic<unsigned> gate{0};
std::atomic<int> heldSignal{0};
std::atomic<bool> abandonOnInterrupt{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
struct sigaction oldActions[NSIG];

// The writers' registry, for threads (never for a handler).
std::mutex registryLock;
std::condition_variable registryChanged;
int livingWriters = 0;
bool temporaryClaimed[temporarySlotCount] = {};
bool writerClaimed[writerSlotCount] = {};
bool taken[NSIG] = {};
struct sigaction oldXfsz {};
std::string abandonWho;

bool among(int signal, const int* signals, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        if (signals[k] == signal)
            return true;
    return false;
}

bool isInterrupt(int signal) { return among(signal, heldSignals, std::size(heldSignals)); }

// Whether the signal acts once no writer is busy, rather than waiting for every writer to finish.
bool actsWhenIdle(int signal) { return !isInterrupt(signal) || abandonOnInterrupt.load(); }

void hold(int signal)
{
    int none = 0;
    heldSignal.compare_exchange_strong(none, signal);
}

void removeTemporaries()
{
    for (TemporarySlot& slot : temporarySlots)
        if (slot.live.exchange(false))
            unlink(slot.path);
}

void printAbandonLines()
{
    for (const WriterSlot& slot : writerSlots)
        if (slot.live.load() && slot.length > 0) {
            const ssize_t written = write(STDERR_FILENO, slot.message, slot.length);
            (void)written;  // nothing more can be done about a lost message here
        }
}

}  // namespace

// Only async-signal-safe calls: unlink, write, sigaction, raise.
extern "C" void onSignalDuringWrite(int signal, siginfo_t* info, void*)
{
    const bool fault = among(signal, faultSignals, std::size(faultSignals));
    if (!fault && !actsWhenIdle(signal)) {
        hold(signal);
        return;
    }
    unsigned idle = 0;
    const bool closed = gate.compare_exchange_strong(idle, closedBit);
    if (!fault && !closed) {
        hold(signal);
        return;
    }
    removeTemporaries();
    if (isInterrupt(signal))
        printAbandonLines();
    sigaction(signal, &oldActions[signal], nullptr);
    // A fault the processor raised happens again on return, under the old
    // action; one sent by a process is sent again.
    if (!(fault && info != nullptr && info->si_code > 0))
        raise(signal);
    // Here only when the old action let the process go on.
    if (closed)
        gate.fetch_and(~closedBit);
}

namespace {

void take(int signal, const struct sigaction& handle)
{
    sigaction(signal, nullptr, &oldActions[signal]);
    if (oldActions[signal].sa_handler == SIG_IGN)
        return;
    taken[signal] = true;
    sigaction(signal, &handle, nullptr);
}

void takeSignals()
{
    struct sigaction handle {};
    handle.sa_sigaction = onSignalDuringWrite;
    sigfillset(&handle.sa_mask);
    handle.sa_flags = SA_SIGINFO | SA_RESTART;  // writes and syncs go on rather than fail with EINTR
    for (const int signal : heldSignals)
        take(signal, handle);
    for (const int signal : faultSignals)
        take(signal, handle);
    for (const int signal : endingSignals)
        take(signal, handle);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        take(signal, handle);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &oldXfsz);
}

void giveSignalsBack()
{
    sigaction(SIGXFSZ, &oldXfsz, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        if (taken[signal]) {
            sigaction(signal, &oldActions[signal], nullptr);
            taken[signal] = false;
        }
}

// A held signal, raised again now that nothing holds it.
void raiseHeld()
{
    if (const int signal = heldSignal.exchange(0); signal != 0)
        raise(signal);
}

// The first of count free temporary slots in a row, or temporarySlotCount.
std::size_t freeTemporaries(std::size_t count)
{
    for (std::size_t first = 0; first + count <= temporarySlotCount; ++first) {
        std::size_t k = 0;
        while (k < count && !temporaryClaimed[first + k])
            ++k;
        if (k == count)
            return first;
    }
    return temporarySlotCount;
}

std::size_t freeWriter()
{
    std::size_t w = 0;
    while (w < writerSlotCount && writerClaimed[w])
        ++w;
    return w;
}

}  // namespace

void BusySection::enter()
{
    unsigned seen = gate.load();
    for (;;) {
        if ((seen & closedBit) != 0) {
            // A handler is ending the process; it goes on only if the old action let it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            seen = gate.load();
        } else if (gate.compare_exchange_weak(seen, seen + 1)) {
            in_ = true;
            return;
        }
    }
}

void BusySection::leave()
{
    if (!in_)
        return;
    in_ = false;
    gate.fetch_sub(1);
    // A signal held while this thread was busy acts now, if it may; the
    // handler holds it again while another writer is busy.
    int held = heldSignal.load();
    if (held != 0 && actsWhenIdle(held) && heldSignal.compare_exchange_strong(held, 0))
        raise(held);
}

BusySection::~BusySection() { leave(); }

WriterSignals::WriterSignals(std::size_t temporaries, const std::string& message) : count_(temporaries)
{
    std::unique_lock<std::mutex> lock(registryLock);
    for (;;) {
        // Left by a handler that ran as the last writer gave the signals back.
        if (livingWriters == 0)
            raiseHeld();
        firstSlot_ = freeTemporaries(count_);
        writerSlot_ = freeWriter();
        const bool interruptPending = heldSignal.load() != 0;
        if (!interruptPending && firstSlot_ < temporarySlotCount && writerSlot_ < writerSlotCount)
            break;
        // Timed: a held signal is raised again without telling this thread.
        registryChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (livingWriters++ == 0)
        takeSignals();
    for (std::size_t k = 0; k < count_; ++k)
        temporaryClaimed[firstSlot_ + k] = true;
    writerClaimed[writerSlot_] = true;
    if (!message.empty()) {
        BusySection busy;
        busy.enter();
        WriterSlot& slot = writerSlots[writerSlot_];
        slot.length = std::min(message.size(), sizeof slot.message);
        std::memcpy(slot.message, message.data(), slot.length);
        slot.live.store(true);
    }
}

WriterSignals::~WriterSignals()
{
    std::lock_guard<std::mutex> lock(registryLock);
    for (std::size_t k = 0; k < count_; ++k) {
        temporarySlots[firstSlot_ + k].live.store(false);
        temporaryClaimed[firstSlot_ + k] = false;
    }
    writerSlots[writerSlot_].live.store(false);
    writerClaimed[writerSlot_] = false;
    if (--livingWriters == 0) {
        giveSignalsBack();
        raiseHeld();
    }
    registryChanged.notify_all();
}

int WriterSignals::createTemporary(std::size_t index, std::string& name)
{
    TemporarySlot& slot = temporarySlots[firstSlot_ + index];
    BusySection busy;
    busy.enter();
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        const std::size_t length = std::min(name.size(), sizeof slot.path - 1);
        std::memcpy(slot.path, name.data(), length);
        slot.path[length] = '\0';
        slot.live.store(true);
    }
    const int err = errno;
    busy.leave();
    errno = err;
    return fd;
}

void WriterSignals::forget(std::size_t index) { temporarySlots[firstSlot_ + index].live.store(false); }

void WriterSignals::renamed() { writerSlots[writerSlot_].live.store(false); }

void setAbandonOnInterrupt(const std::string& who)
{
    std::lock_guard<std::mutex> lock(registryLock);
    abandonWho = who;
    abandonOnInterrupt.store(true);
}

std::string abandonLine(const std::string& paths)
{
    std::lock_guard<std::mutex> lock(registryLock);
    if (!abandonOnInterrupt.load())
        return "";
    std::string line = abandonWho + ": interrupted while writing " + paths +
                       ": each is left as it was before, and no temporary file remains\n";
    if (line.size() > sizeof WriterSlot::message) {
        line.resize(sizeof WriterSlot::message - 4);
        line += "...\n";
    }
    return line;
}
