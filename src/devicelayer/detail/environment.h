#pragma once
// The layer's settings from the environment: VFI_DEVICE_WORKERS,
// VFI_DEVICE_MEMORY and VFI_DEVICE_FAULT, read and checked once, on first use.
// An unset or empty variable means its default.
#include <cstddef>
#include <string>

#include "devicelayer.h"

namespace devicelayer {

// The operations VFI_DEVICE_FAULT can make fail.
inline constexpr const char* faultOperations[] = {"malloc", "launch", "copy", "daxpy", "idamax"};

struct Environment {
    int workers = 0;                       // 0: one per core the program may use
    std::size_t memoryCapacity = 0;        // bytes; the largest size_t: unlimited
    const char* faultOperation = nullptr;  // null: no fault planned
    long faultCall = 0;                    // the call (from 1) of faultOperation that fails
    std::string problem;                   // empty when every variable is usable
};

const Environment& environment();

// The first check of every operation: an unusable environment refuses it,
// a planned fault fails it.
Status admit(const char* operation);

}  // namespace devicelayer
