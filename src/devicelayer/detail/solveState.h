#pragma once
// What a solve scope (layerSolves.h) keeps of its own, and the calling
// thread's scope.
#include "allocations.h"
#include "largestMagnitude.h"

namespace devicelayer::detail {

struct SolveState {
    bool ownWorker = false;
    long faultCalls = 0;        // calls of VFI_DEVICE_FAULT's operation so far
    Allocations memory;         // the scope's device memory
    Largest largest{-1.0, -1};  // the one worker's slot of a search, with ownWorker
    long long launchWallNanoseconds = 0;
    long long launchWorkingNanoseconds = 0;
};

// The innermost scope of the calling thread, or null.
inline thread_local SolveState* currentSolve = nullptr;

inline bool onOwnWorker() { return currentSolve != nullptr && currentSolve->ownWorker; }

// The workers' slots of the running search: the one worker's own with
// ownWorker, else the pool's.
inline Largest* searchSlots() { return onOwnWorker() ? &currentSolve->largest : largestOfWorker; }

// At the end of a scope: its live allocations released (memory.cpp) and
// its launch times added to the layer's (launch.cpp).
void releaseAllocations(SolveState& state);
void addLaunchTimes(const SolveState& state);

}  // namespace devicelayer::detail
