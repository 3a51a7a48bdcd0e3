#pragma once
// Helpers of the device tests: device arrays allocated, filled and copied
// back with the GPU solver's own operations, the kernels' launch shapes, and
// distances in units in the last place.
#include <algorithm>
#include <cmath>
#include <vector>

#include "deviceRuntime.h"
#include "globalvars.h"
#include "launchShapes.h"
#include "modelSetUp.h"

namespace devicetest {

using namespace gpu;

// Every element of x[0 .. n) set to v, one thread per element.
VFI_KERNEL void fillKernel(double* x, double v) { x[blockIdx.x * blockDim.x + threadIdx.x] = v; }

struct DeviceArray {
    double* p;
    int n;
    explicit DeviceArray(int size) : p(deviceArray(size, "a test array")), n(size) {}
    ~DeviceArray() { release(p, "a test array"); }
    DeviceArray(const DeviceArray&) = delete;
    DeviceArray& operator=(const DeviceArray&) = delete;

    std::vector<double> host() const
    {
        std::vector<double> h(n);
        copyToHost(h.data(), p, n, "a test array");
        return h;
    }
    void fill(double v) { launch("fill", fillKernel, dims(n), dims(1), p, v); }
};

// |a - b| in units in the last place of the larger magnitude; 0 when equal.
inline double ulps(double a, double b)
{
    if (a == b)
        return 0.0;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) / (std::nextafter(scale, INFINITY) - scale);
}

inline double maxUlps(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        worst = std::max(worst, ulps(a[k], b[k]));
    return worst;
}

// The model's arrays built on the device by the set-up kernels at the
// configured settings, as the GPU solver builds them.
struct DeviceModel {
    DeviceArray K{nk}, Z{nz}, P{nz * nz}, V0{nk * nz};

    DeviceModel() { setUpModel(buildSettings, K.p, Z.p, P.p, V0.p); }

    // One Bellman step kernel from V0 into V and G (deviceModelStep.cpp).
    void step(char kind, bool evaluatePolicy, const DeviceArray& from, DeviceArray& V, DeviceArray& G,
              const DeviceArray* levels = nullptr) const;
};

// vfStep launched on the states' shape with the given model (deviceModelStep.cpp).
void launchStep(const LaunchShape& states, int nk, int nz, double eta, double beta, double alpha, double delta,
                char kind, bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                double* V, double* G);

}  // namespace devicetest
