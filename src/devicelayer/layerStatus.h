#pragma once
// What the device layer's operations return, and the environment that can
// make them fail: its VFI_DEVICE_* variables and the faults a test injects.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif

namespace devicelayer {

enum class Status {
    success,
    outOfMemory,           // the allocation exceeds the device's free memory
    invalidDevicePointer,  // not (inside) a live device allocation
    invalidValue,          // a size, increment or launch shape that is not allowed
    barrierDivergence,     // threads of one block reached different numbers of barriers
    injectedFault,         // failed on purpose, for a test (VFI_DEVICE_FAULT)
    invalidEnvironment,    // a VFI_DEVICE_* variable is not usable (see environmentProblem)
};
const char* statusString(Status status);

// VFI_DEVICE_WORKERS (1 .. maxWorkers), VFI_DEVICE_MEMORY (bytes, >= 1) and
// VFI_DEVICE_FAULT (<operation>:<n>, n >= 1) are read once, on first use; an
// unset or empty one means its default. When one of them is not usable,
// every operation fails with invalidEnvironment and this names the variable,
// its value and what it accepts; otherwise it is null.
const char* environmentProblem();

// True when the environment variable VFI_DEVICE_FAULT="<operation>:<n>" asks
// this call, the n-th of the operation (malloc, launch, copy, daxpy or
// idamax), to fail. For tests of the failure paths. daxpyThenIdamax counts
// as one call of each, launchThenLargestChange as one of launch, daxpy and idamax.
bool injectedFault(const char* operation);

}  // namespace devicelayer
