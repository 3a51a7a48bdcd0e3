#pragma once
// How the step kernels reach vfStepOfBlock, the step of the threads of the
// running block (stepOfBlockBody.cuh): its definition where the backend
// inlines a shared device function into each kernel (a GPU), else its
// declaration, the one definition being compiled in stepOfBlockUnit.cpp.
#include "stepState.cuh"

#if VFI_SHARED_DEVICE_FN_IN_EVERY_UNIT
#include "stepOfBlockBody.cuh"
#else
namespace gpu {
void vfStepOfBlock(unsigned firstBlock, int nk, int nz, double eta, double beta, double alpha, double delta,
                   char maxtype, bool evaluatePolicy, const double* K, const double* Z, const double* P,
                   const double* V0, double* V, double* G);
}  // namespace gpu
#endif
