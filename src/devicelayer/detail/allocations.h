#pragma once
// A set of live device allocations: the layer's own, shared by every thread
// outside a solve scope, and each solve scope's (solveState.h).
#include <cstddef>
#include <cstdint>
#include <map>

namespace devicelayer::detail {

struct Allocation {
    std::size_t bytes;
    bool owned;  // from the layer's allocator, not adopted
};

struct Allocations {
    std::map<std::uintptr_t, Allocation> live;  // start address -> allocation
    std::size_t copiedToHost = 0;               // bytes copied from them to the host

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

    // True when some byte of [p, p + bytes) lies inside a live allocation.
    bool overlaps(const void* p, std::size_t bytes) const
    {
        const auto first = reinterpret_cast<std::uintptr_t>(p);
        const auto next = live.lower_bound(first);
        return find(p, 1) != live.end() || (next != live.end() && next->first - first < bytes);
    }
};

}  // namespace devicelayer::detail
