#pragma once
// Lanes: the states one kernel call works on together. On a GPU that is the
// thread's own state (one lane, plain doubles and ints). On the device layer
// a call runs laneWidth consecutive threads of its block together (see
// devicelayer::takeThreads), each number held once per lane, so that the
// core overlaps the long dependent chain of each state's bisection with the
// others' and pow runs in its vector form. The lane helpers below also take
// plain scalars, so one source of a device function serves the thread and
// the lane group. Here are the scalar forms; the backend's traits
// (deviceTraits.cuh) define the lane width, the lane types and their forms.
//
// LaneDouble: one double per lane; LaneIndex: one int per lane; LaneMask:
// one bool per lane, what comparing lanes gives. Masks combine with && and !;
// select(mask, a, b) picks lane by lane.
#include "deviceCode.h"

namespace gpu {

// Scalar forms, for threads and for the device layer's scalar code alike.
template <class T>
VFI_DEVICE_FN T laneOf(T v, int)
{
    return v;
}
template <class T>
VFI_DEVICE_FN void setLane(T& v, int, T x)
{
    v = x;
}
template <class T>
VFI_DEVICE_FN T select(bool m, T a, T b)
{
    return m ? a : b;
}
VFI_DEVICE_FN double gatherLanes(const double* a, int index) { return a[index]; }
VFI_DEVICE_FN double toDoubleLanes(int v) { return static_cast<double>(v); }
VFI_DEVICE_FN double laneFma(double a, double b, double c) { return fma(a, b, c); }
// The device pow and log.
VFI_DEVICE_FN double lanePow(double x, double y) { return pow(x, y); }
VFI_DEVICE_FN double laneLog(double x) { return log(x); }

}  // namespace gpu
