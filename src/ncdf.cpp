#include <cmath>

#include "host.h"

// Phi(x) = 0.5 +- integral of the standard normal density from 0 to |x|, by the
// ten-point Gauss-Legendre rule mapped onto [0, |x|]. Nodes and weights are
// truncated to ten decimals; 2*pi is written as 6.2831853. Exactly 0 or 1
// outside (-5.2, 5.2); NaN passes through.
double ncdf(double x)
{
    if (x >= 5.2)
        return 1.0;
    if (x <= -5.2)
        return 0.0;

    // Multipliers (1 + xi)/2 and (1 - xi)/2, outermost node first.
    static const double t[10] = {0.9869532642500001, 0.013046735749999983, 0.9325316833,  0.06746831669999998,
                                 0.8397047841,       0.1602952159,         0.71669769705, 0.28330230295000003,
                                 0.57443716945,      0.42556283055};
    static const double W[5] = {0.0666713443, 0.1494513491, 0.2190863625, 0.2692667193, 0.2955242247};

    const double r = 1 / std::pow(6.2831853, 0.5);
    const double a = std::fabs(x);
    double phi[10];
    for (int k = 0; k < 10; ++k) {
        const double u = a * t[k];
        phi[k] = r * std::exp(-0.5 * (u * u));
    }
    // Each product rounded, summed left to right.
    double S = W[0] * phi[0];
    for (int k = 1; k < 10; ++k)
        S = S + W[k / 2] * phi[k];

    const double h = x < 0 ? -0.5 * a : 0.5 * a;
    const double y = h * S + 0.5;
    if (y > 1)
        return 1.0;
    if (y < 0)
        return 0.0;
    return y;
}
