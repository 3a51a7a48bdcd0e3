#pragma once
// Division by a value the kernel holds constant.
#include "deviceCode.h"

namespace gpu {

// A divisor d the kernel holds constant (such as 1 - eta), with what
// dividing by it needs, formed once. When d is plus or minus a normal power
// of two, 1/d is exact and x * (1/d) is bitwise x / d (both round the same
// exact quotient once), at a multiplication's cost.
struct Divisor {
    double d;
    double reciprocal;
    bool exactReciprocal;
};

VFI_DEVICE_FN Divisor divisor(double d)
{
    const long long bits = bitsOfDouble(d);
    const long long exponent = (bits >> 52) & 0x7ff;
    const bool powerOfTwo = (bits & ((1LL << 52) - 1)) == 0 && exponent != 0 && exponent != 0x7ff;
    return Divisor{d, 1.0 / d, powerOfTwo};
}

template <class T>
VFI_DEVICE_FN T divideBy(T x, const Divisor& d)
{
    if (d.exactReciprocal)
        return x * d.reciprocal;
    return x / d.d;
}

template <class T>
VFI_DEVICE_FN T divideBy(T x, double d)
{
    return divideBy(x, divisor(d));
}
}  // namespace gpu
