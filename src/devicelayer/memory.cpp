// Device memory: allocations from the layer's own allocator, registered so
// that the copy, the vector operations and launches can tell device
// addresses from host addresses.
#include "devicelayer.h"
#include "environment.h"
#include "testHooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace devicelayer {
namespace {

constexpr std::size_t alignment = 256;  // as a GPU aligns its allocations

struct Registry {
    std::mutex mutex;
    struct Allocation {
        std::size_t bytes;
        bool owned;  // from the layer's allocator, not adopted
    };
    std::map<std::uintptr_t, Allocation> live;  // start address -> allocation
    std::size_t used = 0;
    std::size_t copiedToHost = 0;
    std::size_t capacity = environment().memoryCapacity;

    // The live allocation that holds [p, p + bytes), or live.end().
    std::map<std::uintptr_t, Allocation>::const_iterator find(const void* p, std::size_t bytes) const
    {
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        auto it = live.upper_bound(address);
        if (it == live.begin())
            return live.end();
        --it;
        const std::uintptr_t end = it->first + it->second.bytes;
        if (address >= end || bytes > end - address)
            return live.end();
        return it;
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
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
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (bytes > r.capacity - r.used)
        return Status::outOfMemory;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded);
    if (p == nullptr)
        return Status::outOfMemory;
    r.live.emplace(reinterpret_cast<std::uintptr_t>(p), Registry::Allocation{bytes, true});
    r.used += bytes;
    *pointer = p;
    return Status::success;
}

Status deviceAdopt(void* pointer, std::size_t bytes)
{
    if (const Status refused = admit("malloc"); refused != Status::success)
        return refused;
    if (pointer == nullptr || bytes == 0)
        return Status::invalidValue;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto start = reinterpret_cast<std::uintptr_t>(pointer);
    const auto next = r.live.lower_bound(start);
    if (r.find(pointer, 1) != r.live.end() || (next != r.live.end() && next->first - start < bytes))
        return Status::invalidValue;  // overlaps a live allocation
    if (bytes > r.capacity - r.used)
        return Status::outOfMemory;
    r.live.emplace(start, Registry::Allocation{bytes, false});
    r.used += bytes;
    return Status::success;
}

Status deviceFree(void* pointer)
{
    if (pointer == nullptr)
        return Status::success;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.live.find(reinterpret_cast<std::uintptr_t>(pointer));
    if (it == r.live.end())
        return Status::invalidDevicePointer;
    r.used -= it->second.bytes;
    const bool owned = it->second.owned;
    r.live.erase(it);
    if (owned)
        std::free(pointer);
    return Status::success;
}

bool isDeviceRange(const void* p, std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.find(p, bytes) != r.live.end();
}

Status deviceMemcpyToHost(void* dst, const void* src, std::size_t bytes)
{
    if (const Status refused = admit("copy"); refused != Status::success)
        return refused;
    if (bytes == 0)
        return Status::success;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.find(src, bytes) == r.live.end())
        return Status::invalidDevicePointer;
    // The destination must be host memory: no byte of it inside a device allocation.
    const auto first = reinterpret_cast<std::uintptr_t>(dst);
    const auto next = r.live.lower_bound(first);
    if (r.find(dst, 1) != r.live.end() || (next != r.live.end() && next->first - first < bytes))
        return Status::invalidValue;
    std::memcpy(dst, src, bytes);
    r.copiedToHost += bytes;
    return Status::success;
}

std::size_t bytesInUse()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.used;
}

std::size_t bytesCopiedToHost()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.copiedToHost;
}

void setMemoryCapacity(std::size_t bytes)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.capacity = bytes;
}

}  // namespace devicelayer
