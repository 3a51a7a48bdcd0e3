/*
 * Asks the CUDA runtime for its device count and turns a failed query or a count of zero into a
 * reason; other builds answer empty at once.
 */
#include "deviceProbe.h"

#ifdef VFI_DEVICE_CUDA
#include <cuda_runtime_api.h>
#endif

std::string deviceUnavailableReason()
{
#ifdef VFI_DEVICE_CUDA
    int devices = 0;
    const cudaError_t status = cudaGetDeviceCount(&devices);
    if (status != cudaSuccess)
        return std::string("no usable CUDA device: cudaGetDeviceCount failed: ") + cudaGetErrorString(status);
    if (devices == 0)
        return "no CUDA device on this machine";
    return {};
#else
    return {};  // the device layer runs on the host's cores
#endif
}
