#pragma once
// Device form of the standard normal distribution function: a ten-point
// Gauss-Legendre rule for the integral of the density from 0 to |x|. The
// weighted sum and the final scaling are fused multiply-adds; the sum starts
// from the second node's term.
#include "deviceCode.h"

namespace gpu {

VFI_DEVICE_FN double ncdf(double x)
{
    if (x >= 5.2)
        return 1.0;
    if (x <= -5.2)
        return 0.0;
    const double a = x < 0 ? -x : x;
    const double r = 1.0 / pow(6.2831853, 0.5);  // 1/sqrt(2*pi) with 2*pi as 6.2831853
    // Density at a*t, with t one of the nodes (1 +- xi)/2 moved onto [0, 1].
    auto phi = [a, r](double t) VFI_DEVICE_LAMBDA {
        const double u = a * t;
        return exp(-0.5 * (u * u)) * r;
    };
    // Nodes xi and weights of the ten-point rule, truncated to ten decimals;
    // each weight serves the pair (1 + xi)/2, (1 - xi)/2.
    const double W1 = 0.0666713443, W2 = 0.1494513491, W3 = 0.2190863625, W4 = 0.2692667193, W5 = 0.2955242247;
    double S = phi(0.013046735749999983) * W1;
    S = fma(W1, phi(0.9869532642500001), S);
    S = fma(W2, phi(0.9325316833), S);
    S = fma(W2, phi(0.06746831669999998), S);
    S = fma(W3, phi(0.8397047841), S);
    S = fma(W3, phi(0.1602952159), S);
    S = fma(W4, phi(0.71669769705), S);
    S = fma(W4, phi(0.28330230295000003), S);
    S = fma(W5, phi(0.57443716945), S);
    S = fma(W5, phi(0.42556283055), S);
    const double halfA = 0.5 * a;
    const double y = x < 0 ? fma(-S, halfA, 0.5) : fma(S, halfA, 0.5);
    if (y > 1)
        return 1.0;
    if (y < 0)
        return 0.0;
    return y;
}

}  // namespace gpu
