#pragma once
#include "utility.h"

// Value of choosing capital K[k] with resources w and expected continuation
// value ev: u(w - K[k]) + beta*ev, every operation rounded on its own.
template <class Utility>
inline double candidateValue(const double& w, const double* K, int k, double ev, const Utility& u, double beta)
{
    const double d = w - K[k];
    const double value = u(d);
    const double t = beta * ev;
    return value + t;
}
