#pragma once
// What the device layer's tests share: device arrays filled and read back,
// the record of the threads a launch ran, and vectors with planted elements.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "../device/layerArray.h"
#include "devicelayer.h"

namespace dl = devicelayer;

namespace layertest {

using devicetest::LayerArray;

inline double* deviceDoubles(int n)
{
    void* p = nullptr;
    EXPECT_EQ(dl::deviceMalloc(&p, n * sizeof(double)), dl::Status::success);
    return static_cast<double*>(p);
}

// Fills x[k] = first + k * step on the device.
inline void fillKernel(double* x, double first, double step)
{
    const unsigned k = dl::blockIdx.x * dl::blockDim.x + dl::threadIdx.x;
    x[k] = first + k * step;
}

inline std::vector<double> toHost(const double* device, int n)
{
    std::vector<double> host(n);
    EXPECT_EQ(dl::deviceMemcpyToHost(host.data(), device, n * sizeof(double)), dl::Status::success);
    return host;
}

// Records, for every thread of the grid, how often it ran and whether the
// layer gave it consistent indices.
struct Visits {
    std::atomic<int>* count;
    std::atomic<int>* wrongShape;
};
inline Visits visits;

inline void countKernel(double* marker)
{
    const dl::Dim3 b = dl::blockIdx, t = dl::threadIdx, bd = dl::blockDim, gd = dl::gridDim;
    if (b.x >= gd.x || b.y >= gd.y || b.z >= gd.z || t.x >= bd.x || t.y >= bd.y || t.z >= bd.z)
        visits.wrongShape->fetch_add(1);
    const unsigned block = (b.z * gd.y + b.y) * gd.x + b.x;
    const unsigned thread = (t.z * bd.y + t.y) * bd.x + t.x;
    const unsigned threadsPerBlock = bd.x * bd.y * bd.z;
    visits.count[block * threadsPerBlock + thread].fetch_add(1);
    if (block == 0 && thread == 0)  // one writer: the threads run in parallel across blocks
        marker[0] = 1.0;
}

struct Shape {
    dl::Dim3 grid, block;
    int workers;
};

// Copies a host array to the device through a kernel, the only writer of device memory.
inline const double* kernelSource = nullptr;
inline void copyInKernel(double* x, int n)
{
    const int k = static_cast<int>(dl::blockIdx.x * dl::blockDim.x + dl::threadIdx.x);
    if (k < n)
        x[k] = kernelSource[k];
}

inline LayerArray deviceCopyOf(const std::vector<double>& host)
{
    const int n = static_cast<int>(host.size());
    LayerArray x(n);
    kernelSource = host.data();
    EXPECT_EQ(dl::launch(copyInKernel, dl::Dim3{static_cast<unsigned>((n + 63) / 64)}, dl::Dim3{64}, x.p, n),
              dl::Status::success);
    return x;
}

// The reference: one pass from the first element, replacing the best only by
// a strictly larger magnitude (a NaN first element is never replaced).
inline int sequentialIamax(const std::vector<double>& x)
{
    int best = 0;
    for (int k = 1; k < static_cast<int>(x.size()); ++k)
        if (std::fabs(x[k]) > std::fabs(x[best]))
            best = k;
    return best + 1;
}

// The search cases: values planted at given indices over small random ones.
using Planted = std::vector<std::pair<int, double>>;  // (index, value)

struct PlantedCase {
    const char* what;
    int n;
    Planted planted;
};

// NaN at first, first + step, ... below end, then the given values.
inline Planted nanEvery(int first, int step, int end, const Planted& more)
{
    Planted planted;
    for (int k = first; k < end; k += step)
        planted.emplace_back(k, std::numeric_limits<double>::quiet_NaN());
    planted.insert(planted.end(), more.begin(), more.end());
    return planted;
}

}  // namespace layertest
