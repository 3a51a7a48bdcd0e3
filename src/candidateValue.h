#pragma once
#include <cmath>

// Value of choosing capital K[k] with resources w and expected continuation
// value ev: u(w - K[k]) + beta*ev, every operation rounded on its own.
inline double candidateValue(const double& w, const double* K, int k, double ev, double eta, double beta)
{
    const double d = w - K[k];
    const double p = std::pow(d, 1.0 - eta);
    const double u = p / (1.0 - eta);
    const double t = beta * ev;
    return u + t;
}
