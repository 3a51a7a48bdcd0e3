#pragma once
// How the step kernels reach vfStepOfBlock, the step of the threads of the
// running block (stepOfBlockBody.cuh): on a GPU its definition, inlined into each
// kernel; on the device layer its declaration, the one definition being
// compiled in stepOfBlockUnit.cpp.
#include "stepState.cuh"

#if defined(VFI_CUDA)
#include "stepOfBlockBody.cuh"
#else
namespace gpu {
void vfStepOfBlock(unsigned firstBlock, int nk, int nz, double eta, double beta, double alpha, double delta,
                   char maxtype, bool howard, const double* K, const double* Z, const double* P, const double* V0,
                   double* V, double* G);
}  // namespace gpu
#endif
