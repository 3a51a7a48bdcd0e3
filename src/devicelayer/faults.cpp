// Fault injection for tests: VFI_DEVICE_FAULT="<operation>:<n>" makes the n-th
// call (from 1) of one operation fail, as a real device can: malloc, launch,
// copy (to the host), daxpy or idamax. Unset, it costs one comparison per
// operation. A solve scope counts its own calls, so that each solve of many
// fails where it would alone.
#include <atomic>
#include <cstring>

#include "devicelayer.h"
#include "environment.h"
#include "solveState.h"

namespace devicelayer {
namespace {

std::atomic<long> callsSeen{0};  // calls of the planned operation outside every solve scope so far

}  // namespace

bool injectedFault(const char* operation)
{
    const Environment& env = environment();
    if (env.faultOperation == nullptr || std::strcmp(env.faultOperation, operation) != 0)
        return false;
    if (detail::SolveState* solve = detail::currentSolve)
        return ++solve->faultCalls == env.faultCall;
    return callsSeen.fetch_add(1, std::memory_order_relaxed) + 1 == env.faultCall;
}

Status admit(const char* operation)
{
    if (!environment().problem.empty())
        return Status::invalidEnvironment;
    return injectedFault(operation) ? Status::injectedFault : Status::success;
}

}  // namespace devicelayer
