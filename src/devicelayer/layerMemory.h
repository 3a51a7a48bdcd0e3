#pragma once
// The device layer's memory: allocation, adoption of the caller's memory,
// copy back to the host and release of device arrays.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif
#include <cstddef>

#include "layerStatus.h"

namespace devicelayer {

// bytes == 0 gives a null pointer and success, as on a GPU.
Status deviceMalloc(void** pointer, std::size_t bytes);
// Host memory the caller owns (such as memory shared with other processes)
// registered as device memory of `bytes`, as deviceMalloc's is: it counts
// against the capacity and as a call of malloc for VFI_DEVICE_FAULT.
// deviceFree ends the registration and leaves the memory to its owner.
Status deviceAdopt(void* pointer, std::size_t bytes);
// Frees what deviceMalloc gave; ends what deviceAdopt registered.
Status deviceFree(void* pointer);
// Copies bytes from device memory at src (inside one live allocation) to
// host memory at dst (outside every device allocation).
Status deviceMemcpyToHost(void* dst, const void* src, std::size_t bytes);
// True when [p, p + bytes) lies inside one live allocation (bytes 0: p inside one).
bool isDeviceRange(const void* p, std::size_t bytes);

}  // namespace devicelayer
