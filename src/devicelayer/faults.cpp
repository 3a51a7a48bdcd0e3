// Fault injection for tests: VFI_DEVICE_FAULT="<operation>:<n>" makes the n-th
// call (from 1) of one operation fail, as a real device can: malloc, launch,
// copy (to the host), daxpy or idamax. Read once; unset, it costs one
// comparison per operation.
#include "devicelayer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace devicelayer {
namespace {

struct Plan {
    const char* operation = nullptr;  // null: no fault planned
    long call = 0;
    std::atomic<long> seen{0};

    Plan()
    {
        const char* text = std::getenv("VFI_DEVICE_FAULT");
        if (text == nullptr)
            return;
        const char* colon = std::strchr(text, ':');
        if (colon == nullptr)
            return;
        static const char* const operations[] = {"malloc", "launch", "copy", "daxpy", "idamax"};
        for (const char* name : operations)
            if (std::strlen(name) == static_cast<std::size_t>(colon - text) &&
                std::strncmp(name, text, colon - text) == 0)
                operation = name;
        call = std::strtol(colon + 1, nullptr, 10);
    }
};

Plan& plan()
{
    static Plan instance;
    return instance;
}

}  // namespace

bool injectedFault(const char* operation)
{
    Plan& p = plan();
    if (p.operation == nullptr || std::strcmp(p.operation, operation) != 0)
        return false;
    return p.seen.fetch_add(1) + 1 == p.call;
}

}  // namespace devicelayer
