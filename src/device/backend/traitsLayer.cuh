#pragma once
// The device code's traits on the CPU device layer (see deviceTraits.cuh):
// groups of eight lanes, values of neighbouring candidates side by side in
// vectors, eta = 2's own utility, and the branch-free choices.
#include <type_traits>

#include "branchFreeChoice.cuh"
#include "deviceCode.h"
#include "lanes.cuh"

namespace gpu {

// Eight lanes. The bisections take their steps lane after lane, so that
// the core has the next lanes' work to run while one lane's step waits on
// its chain of loads, fused multiply-adds and division; with eight a lane's
// step is done before its turn comes again. Lanes are arrays, not GCC
// vectors, which would cost more in moving lanes in and out than they save.
inline constexpr int laneWidth = 8;

template <class T>
struct Lanes {
    T lane[laneWidth] = {};
    VFI_DEVICE_FN T& operator[](int l) { return lane[l]; }
    VFI_DEVICE_FN const T& operator[](int l) const { return lane[l]; }
};
using LaneDouble = Lanes<double>;
using LaneIndex = Lanes<int>;
using LaneMask = Lanes<bool>;

template <class T>
inline constexpr bool isLanes = false;
template <class T>
inline constexpr bool isLanes<Lanes<T>> = true;

template <class T>
VFI_DEVICE_FN T laneOf(const Lanes<T>& v, int l)
{
    return v[l];
}
template <class T>
VFI_DEVICE_FN void setLane(Lanes<T>& v, int l, T x)
{
    v[l] = x;
}

// Element-wise operators; either operand may be a scalar, which every lane shares.
#define VFI_LANE_OPERATOR(op)                                                       \
    template <class A, class B, class = std::enable_if_t<isLanes<A> || isLanes<B>>> \
    VFI_DEVICE_FN auto operator op(const A& a, const B& b)                          \
    {                                                                               \
        Lanes<decltype(laneOf(a, 0) op laneOf(b, 0))> r;                            \
        for (int l = 0; l < laneWidth; ++l)                                         \
            r[l] = laneOf(a, l) op laneOf(b, l);                                    \
        return r;                                                                   \
    }
VFI_LANE_OPERATOR(+)
VFI_LANE_OPERATOR(-)
VFI_LANE_OPERATOR(*)
VFI_LANE_OPERATOR(/)
VFI_LANE_OPERATOR(<)
VFI_LANE_OPERATOR(>)
VFI_LANE_OPERATOR(>=)
VFI_LANE_OPERATOR(&&)
#undef VFI_LANE_OPERATOR

VFI_DEVICE_FN LaneMask operator!(const LaneMask& m)
{
    LaneMask r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = !m[l];
    return r;
}

template <class A, class B>
VFI_DEVICE_FN auto select(const LaneMask& m, const A& a, const B& b)
{
    Lanes<decltype(laneOf(a, 0))> r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = m[l] ? laneOf(a, l) : laneOf(b, l);
    return r;
}

VFI_DEVICE_FN LaneDouble gatherLanes(const double* a, const LaneIndex& index)
{
    LaneDouble v;
    for (int l = 0; l < laneWidth; ++l)
        v[l] = a[index[l]];
    return v;
}

VFI_DEVICE_FN LaneDouble toDoubleLanes(const LaneIndex& v)
{
    LaneDouble d;
    for (int l = 0; l < laneWidth; ++l)
        d[l] = static_cast<double>(v[l]);
    return d;
}

// Element-wise fused multiply-add; any of the operands may be a scalar.
template <class A, class B, class C>
VFI_DEVICE_FN LaneDouble laneFma(const A& a, const B& b, const C& c)
{
    LaneDouble r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = fma(laneOf(a, l), laneOf(b, l), laneOf(c, l));
    return r;
}

// Two or four doubles as one vector, for values that take the same
// operations side by side (see neighbourValues).
typedef double LanePair __attribute__((vector_size(2 * sizeof(double))));
typedef double LaneQuad __attribute__((vector_size(4 * sizeof(double))));

// Element-wise fused multiply-add, pow and log of such a vector, the factor
// a and the exponent y shared.
template <DoubleVector V>
VFI_DEVICE_FN V laneFma(double a, V b, V c)
{
    for (int e = 0; e < static_cast<int>(sizeof(V) / sizeof(double)); ++e)
        c[e] = fma(a, b[e], c[e]);
    return c;
}

template <DoubleVector V>
VFI_DEVICE_FN V lanePow(V x, double y)
{
    return pow(x, y);
}

// The device pow of all lanes at once, through its vector form (element by
// element bitwise the scalar pow).
VFI_DEVICE_FN LaneDouble lanePow(const LaneDouble& x, double y)
{
    typedef double Vector __attribute__((vector_size(laneWidth * sizeof(double))));
    Vector v;
    for (int l = 0; l < laneWidth; ++l)
        v[l] = x[l];
    const Vector p = pow(v, y);
    LaneDouble r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = p[l];
    return r;
}

template <DoubleVector V>
VFI_DEVICE_FN V laneLog(V x)
{
    return log(x);
}

// The device log of all lanes at once, as lanePow.
VFI_DEVICE_FN LaneDouble laneLog(const LaneDouble& x)
{
    typedef double Vector __attribute__((vector_size(laneWidth * sizeof(double))));
    Vector v;
    for (int l = 0; l < laneWidth; ++l)
        v[l] = x[l];
    const Vector p = log(v);
    LaneDouble r;
    for (int l = 0; l < laneWidth; ++l)
        r[l] = p[l];
    return r;
}

// Two or four values of a state side by side, through the utility as one
// vector: values of neighbouring candidates (see neighbourValues).
inline constexpr bool valuesSideBySide = true;
using ValuePair = LanePair;
using ValueQuad = LaneQuad;

// The utility at eta = 2 has maximiser loops of its own (ReciprocalUtility),
// whose steps skip pow's tests of the exponent and the divisor's.
inline constexpr bool specialisesReciprocalUtility = true;

}  // namespace gpu
