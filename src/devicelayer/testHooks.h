#pragma once
// What only the device layer's tests and benchmarks use: the memory it holds
// and has copied back, a capacity set from code, and the time spent in
// launches. Product code does not include this header.
#include <cstddef>

#include "devicelayer.h"

namespace devicelayer {

// Bytes held by live device allocations.
std::size_t bytesInUse();
// Bytes copied from the device to the host since the program started.
std::size_t bytesCopiedToHost();
// Size of the device memory. Unlimited unless the environment variable
// VFI_DEVICE_MEMORY gives a number of bytes or this function sets it.
void setMemoryCapacity(std::size_t bytes);

// Time in kernel launches since the program started: wall-clock seconds
// from the start of each launch to its end, and worker seconds spent running
// blocks, summed over the workers. working / (wall * workers) tells how busy
// the workers were during launches.
struct LaunchTimes {
    double wall = 0.0;
    double working = 0.0;
};
LaunchTimes launchTimes();

}  // namespace devicelayer
