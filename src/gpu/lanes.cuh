#pragma once
// Lanes: the states one kernel call works on together. On a GPU that is the
// thread's own state (one lane, plain doubles and ints). On the device layer
// a call runs laneWidth consecutive threads of its block in lock-step (see
// devicelayer::takeThreads), their numbers held in GCC vectors, so that the
// core overlaps the long dependent chain of each state's bisection with the
// others'. The lane helpers below also take plain scalars, so one source of
// a device function serves the thread and the lane group.
//
// LaneDouble: one double per lane. LaneIndex: one int per lane (64-bit in
// vectors, the width of a comparison's mask). LaneMask: what comparing two
// LaneDouble or LaneIndex values gives. Masks combine with &&, || and !, and
// select with ?: lane by lane.
#include "deviceCode.h"

namespace gpu {

// Scalar forms, for threads and for the device layer's scalar code alike.
VFI_DEVICE_FN double laneOf(double v, int) { return v; }
VFI_DEVICE_FN int laneOf(int v, int) { return v; }
VFI_DEVICE_FN bool laneOf(bool v, int) { return v; }
VFI_DEVICE_FN void setLane(double& v, int, double x) { v = x; }
VFI_DEVICE_FN void setLane(int& v, int, int x) { v = x; }
VFI_DEVICE_FN bool anyLane(bool m) { return m; }
VFI_DEVICE_FN double gatherLanes(const double* a, int index) { return a[index]; }
VFI_DEVICE_FN double toDoubleLanes(int v) { return static_cast<double>(v); }
VFI_DEVICE_FN double laneFma(double a, double b, double c) { return fma(a, b, c); }
// The device pow.
VFI_DEVICE_FN double lanePow(double x, double y) { return pow(x, y); }

#if defined(VFI_CUDA)

inline constexpr int laneWidth = 1;
using LaneDouble = double;
using LaneIndex = int;
using LaneMask = bool;

#else

// The lane helpers are always inlined, so the vectors never cross a call
// boundary whose ABI the default (non-AVX) kernel clone would change.
#pragma GCC diagnostic ignored "-Wpsabi"

// Four lanes: eight gave no more overlap on the bisection's chain and waste
// more work where the lanes' brackets end at different steps.
inline constexpr int laneWidth = 4;
typedef double LaneDouble __attribute__((vector_size(laneWidth * sizeof(double))));
using LaneMask = decltype(LaneDouble{} < LaneDouble{});
using LaneIndex = LaneMask;

VFI_DEVICE_FN double laneOf(const LaneDouble& v, int lane) { return v[lane]; }
VFI_DEVICE_FN long laneOf(const LaneIndex& v, int lane) { return v[lane]; }
VFI_DEVICE_FN void setLane(LaneDouble& v, int lane, double x) { v[lane] = x; }
VFI_DEVICE_FN void setLane(LaneIndex& v, int lane, long x) { v[lane] = x; }

VFI_DEVICE_FN bool anyLane(const LaneMask& m)
{
    bool any = false;
    for (int l = 0; l < laneWidth; ++l)
        any = any || m[l] != 0;
    return any;
}

VFI_DEVICE_FN LaneDouble gatherLanes(const double* a, const LaneIndex& index)
{
    LaneDouble v;
    for (int l = 0; l < laneWidth; ++l)
        v[l] = a[index[l]];
    return v;
}

VFI_DEVICE_FN LaneDouble toDoubleLanes(const LaneIndex& v) { return __builtin_convertvector(v, LaneDouble); }

// Element-wise fused multiply-add; any of the operands may be a scalar,
// which every lane then shares.
template <class A, class B, class C>
VFI_DEVICE_FN LaneDouble laneFma(const A& a, const B& b, const C& c)
{
    LaneDouble r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = fma(laneOf(a, l), laneOf(b, l), laneOf(c, l));
    return r;
}

// The device pow, lane by lane.
VFI_DEVICE_FN LaneDouble lanePow(const LaneDouble& x, double y)
{
    LaneDouble r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = pow(x[l], y);
    return r;
}

#endif

}  // namespace gpu
