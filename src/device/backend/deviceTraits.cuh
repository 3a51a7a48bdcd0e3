#pragma once
// What the device code leaves to the backend it is built for, chosen here
// once: nvcc's for a GPU (VFI_CUDA, traitsCuda.cuh), else the CPU device
// layer's (traitsLayer.cuh). The kernels use these and test no backend.
//
// Each backend's traits define, in namespace gpu:
//   laneWidth, LaneDouble, LaneIndex, LaneMask   the lanes a kernel call takes (lanes.cuh)
//   valuesSideBySide, ValuePair, ValueQuad       whether a state's candidate values go through
//                                                the utility as one vector of two or four
//   specialisesReciprocalUtility                 whether eta = 2 has maximiser loops of its own
//   choose, chooseAbove, chooseAtLeast           choices between two ints without a branch
#if defined(VFI_CUDA)
#include "traitsCuda.cuh"
#else
#include "traitsLayer.cuh"
#endif
