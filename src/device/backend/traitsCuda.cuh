#pragma once
// The device code's traits on a GPU (see deviceTraits.cuh): a kernel's lane
// group is its own thread, every value goes through the utility on its own,
// and a choice is the plain conditional, which the GPU selects without a
// branch.
#include "deviceCode.h"
#include "lanes.cuh"

namespace gpu {

inline constexpr int laneWidth = 1;
using LaneDouble = double;
using LaneIndex = int;
using LaneMask = bool;

// No vectors of values: the code for them is never compiled here.
inline constexpr bool valuesSideBySide = false;
using ValuePair = void;
using ValueQuad = void;

inline constexpr bool specialisesReciprocalUtility = false;

// m ? a : b.
VFI_DEVICE_FN int choose(bool m, int a, int b) { return m ? a : b; }
// a > b ? x : y and a >= b ? x : y.
VFI_DEVICE_FN int chooseAbove(double a, double b, int x, int y) { return a > b ? x : y; }
VFI_DEVICE_FN int chooseAtLeast(double a, double b, int x, int y) { return a >= b ? x : y; }

}  // namespace gpu
