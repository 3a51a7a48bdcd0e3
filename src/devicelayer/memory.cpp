// Device memory: allocations from the layer's own allocator, registered so
// that the copy, the vector operations and launches can tell device
// addresses from host addresses.
#include "devicelayer.h"
#include "environment.h"
#include "solveState.h"
#include "testHooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace devicelayer {
namespace {

// Keeps the record of which host addresses count as device memory and answers the other operations
// from it. Allocating or adopting adds a range to one shared registry, freeing removes it, and
// range checks and copies look addresses up there. One mutex guards the map, the counters and the
// capacity, so each public call that touches them takes it first. Allocating, adopting and copying
// first ask admit(), whose refusal is returned before the registry is touched.
constexpr std::size_t alignment = 256;  // as a GPU aligns its allocations

// The layer's allocations outside every solve scope, and the capacity and
// use of the device memory, which every solve shares.
struct Registry {
    std::mutex mutex;  // of shared
    detail::Allocations shared;
    std::mutex usage;  // of used and capacity, taken after mutex where both are
    std::size_t used = 0;
    std::size_t capacity = environment().memoryCapacity;
};

Registry& registry()
{
    // Built on first use, which is when the capacity is read from the environment.
    static Registry instance;
    return instance;
}

// The allocations the calling thread's operations see: its solve scope's,
// which no other thread touches, or the shared ones, locked.
struct View {
    std::unique_lock<std::mutex> lock;
    detail::Allocations& allocations;
};

View view()
{
    if (detail::SolveState* solve = detail::currentSolve)
        return View{std::unique_lock<std::mutex>{}, solve->memory};
    Registry& r = registry();
    return View{std::unique_lock<std::mutex>(r.mutex), r.shared};
}

bool reserve(std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.usage);
    if (bytes > r.capacity - r.used)
        return false;
    r.used += bytes;
    return true;
}

void unreserve(std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.usage);
    r.used -= bytes;
}

}  // namespace

const char* statusString(Status status)
{
    switch (status) {
        case Status::success:
            return "no error";
        case Status::outOfMemory:
            return "out of device memory";
        case Status::invalidDevicePointer:
            return "not a device address";
        case Status::invalidValue:
            return "invalid value";
        case Status::barrierDivergence:
            return "threads of a block reached different barriers";
        case Status::injectedFault:
            return "injected fault";
        case Status::invalidEnvironment:
            return "a VFI_DEVICE_* environment variable is not usable";
    }
    return "unknown status";
}

Status deviceMalloc(void** pointer, std::size_t bytes)
{
    *pointer = nullptr;
    if (const Status refused = admit("malloc"); refused != Status::success)
        return refused;
    if (bytes == 0)
        return Status::success;
    if (!reserve(bytes))
        return Status::outOfMemory;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded);
    if (p == nullptr) {
        unreserve(bytes);
        return Status::outOfMemory;
    }
    view().allocations.live.emplace(reinterpret_cast<std::uintptr_t>(p), detail::Allocation{bytes, true});
    *pointer = p;
    return Status::success;
}

Status deviceAdopt(void* pointer, std::size_t bytes)
{
    if (const Status refused = admit("malloc"); refused != Status::success)
        return refused;
    if (pointer == nullptr || bytes == 0)
        return Status::invalidValue;
    View v = view();
    if (v.allocations.overlaps(pointer, bytes))
        return Status::invalidValue;
    if (!reserve(bytes))
        return Status::outOfMemory;
    v.allocations.live.emplace(reinterpret_cast<std::uintptr_t>(pointer), detail::Allocation{bytes, false});
    return Status::success;
}

Status deviceFree(void* pointer)
{
    if (pointer == nullptr)
        return Status::success;
    View v = view();
    const auto it = v.allocations.live.find(reinterpret_cast<std::uintptr_t>(pointer));
    if (it == v.allocations.live.end())
        return Status::invalidDevicePointer;
    const detail::Allocation allocation = it->second;
    v.allocations.live.erase(it);
    unreserve(allocation.bytes);
    if (allocation.owned)
        std::free(pointer);
    return Status::success;
}

bool isDeviceRange(const void* p, std::size_t bytes)
{
    const View v = view();
    return v.allocations.find(p, bytes) != v.allocations.live.end();
}

Status deviceMemcpyToHost(void* dst, const void* src, std::size_t bytes)
{
    if (const Status refused = admit("copy"); refused != Status::success)
        return refused;
    if (bytes == 0)
        return Status::success;
    View v = view();
    if (v.allocations.find(src, bytes) == v.allocations.live.end())
        return Status::invalidDevicePointer;
    // The destination must be host memory: no byte of it inside a device allocation.
    if (v.allocations.overlaps(dst, bytes))
        return Status::invalidValue;
    std::memcpy(dst, src, bytes);
    v.allocations.copiedToHost += bytes;
    return Status::success;
}

std::size_t bytesInUse()
{
    Registry& r = registry();
    std::lock_guard lock(r.usage);
    return r.used;
}

std::size_t bytesCopiedToHost()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.shared.copiedToHost;
}

void setMemoryCapacity(std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.usage);
    r.capacity = bytes;
}

}  // namespace devicelayer

namespace devicelayer::detail {

void releaseAllocations(SolveState& state)
{
    for (const auto& [start, allocation] : state.memory.live) {
        unreserve(allocation.bytes);
        if (allocation.owned)
            std::free(reinterpret_cast<void*>(start));
    }
    state.memory.live.clear();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.shared.copiedToHost += state.memory.copiedToHost;
}

}  // namespace devicelayer::detail
