#pragma once
// The device layer's choices between two ints without a branch, for choices no predictor can
// guess (which half of a bracket to keep). GCC branches on m ? a : b there,
// even when told the odds are even; on x86-64 a conditional move takes two
// instructions where the mask form takes four.
#include "deviceCode.h"

namespace gpu {

// m ? a : b.
VFI_DEVICE_FN int choose(bool m, int a, int b)
{
#if defined(__x86_64__)
    int r = b;
    __asm__("testb %b1, %b1\n\tcmovnel %2, %0" : "+r"(r) : "q"(m), "rm"(a) : "cc");
    return r;
#else
    return b ^ ((a ^ b) & -static_cast<int>(m));
#endif
}
// a > b ? x : y and a >= b ? x : y: the flags of the comparison drive the
// conditional move directly, where choose's bool costs a set and a test more. An unordered pair (a NaN)
// compares false, as in the plain form.
VFI_DEVICE_FN int chooseAbove(double a, double b, int x, int y)
{
#if defined(__x86_64__)
    int r = y;
    __asm__("%vucomisd %2, %1\n\tcmova %3, %0" : "+r"(r) : "x"(a), "x"(b), "rm"(x) : "cc");
    return r;
#else
    return choose(a > b, x, y);
#endif
}
VFI_DEVICE_FN int chooseAtLeast(double a, double b, int x, int y)
{
#if defined(__x86_64__)
    int r = y;
    __asm__("%vucomisd %2, %1\n\tcmovae %3, %0" : "+r"(r) : "x"(a), "x"(b), "rm"(x) : "cc");
    return r;
#else
    return choose(a >= b, x, y);
#endif
}
}  // namespace gpu
