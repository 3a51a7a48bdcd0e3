#pragma once
// The arrays of one host Bellman step at the configured settings, and an
// exhaustive reference for checking it.
#include <cmath>
#include <vector>

#include "../common/host_step.h"
#include "globalvars.h"
#include "host.h"

struct StepFixture {
    std::vector<double> K, Z, P, V0, V, G;

    StepFixture() : K(nk), Z(nz), P(nz * nz), V0(nk * nz), V(nk * nz, -12345.0), G(nk * nz, -1.0)
    {
        ar1(tauchen_width, Z.data(), P.data());
        kGrid(Z.data(), K.data());
        vfInit(Z.data(), V0.data());
    }

    void step(bool evaluatePolicy)
    {
        hostStep(evaluatePolicy, K.data(), Z.data(), P.data(), V0.data(), V.data(), G.data());
    }

    double resources(int k, int z) const { return (1 - delta) * K[k] + std::pow(K[k], alpha) * Z[z]; }
    // Largest capital index affordable with resources x (-1 if none), by scanning.
    int largestAffordable(double x) const
    {
        int r = -1;
        while (r + 1 < nk && K[r + 1] <= x)
            ++r;
        return r;
    }
    double expected(int k, int z) const
    {
        double e = 0.0;
        for (int c = 0; c < nz; ++c)
            e += P[z * nz + c] * V0[k * nz + c];
        return e;
    }
    double value(int k, int z, int choice) const
    {
        const double c = resources(k, z) - K[choice];
        return std::pow(c, 1 - eta) / (1 - eta) + beta * expected(choice, z);
    }
};
