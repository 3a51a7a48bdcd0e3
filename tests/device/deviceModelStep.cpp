// The tests' launches of the Bellman step kernel, compiled once for every
// test that steps: the kernel is most of what a device test takes to compile.
#include "deviceTest.h"
#include "vfStep.cuh"

namespace devicetest {

void launchStep(const LaunchShape& states, int nk, int nz, double eta, double beta, double alpha, double delta,
                char kind, bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                double* V, double* G)
{
    launch("vfStep", gpu::vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta, kind, evaluatePolicy, K,
           Z, P, V0, V, G);
}

void DeviceModel::step(char kind, bool evaluatePolicy, const DeviceArray& from, DeviceArray& V, DeviceArray& G,
                       const DeviceArray* levels) const
{
    const double* z = levels != nullptr ? levels->p : Z.p;
    launchStep(stateShape(nk, nz, block_size), nk, nz, eta, beta, alpha, delta, kind, evaluatePolicy, K.p, z, P.p,
               from.p, V.p, G.p);
}

}  // namespace devicetest
