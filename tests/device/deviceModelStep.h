#pragma once
// DeviceModel::step: the Bellman step kernel on the model's arrays. The
// kernel is compiled in every unit that includes it, so only the tests that
// step include this.
#include "deviceTest.h"
#include "vfStep.cuh"

namespace devicetest {

inline void DeviceModel::step(char kind, bool evaluatePolicy, const DeviceArray& from, DeviceArray& V, DeviceArray& G,
                              const DeviceArray* levels) const
{
    const LaunchShape states = stateShape(nk, nz, block_size);
    const double* z = levels != nullptr ? levels->p : Z.p;
    launch("vfStep", gpu::vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta, kind, evaluatePolicy, K.p,
           z, P.p, from.p, V.p, G.p);
}

}  // namespace devicetest
