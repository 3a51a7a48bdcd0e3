#pragma once
// Bellman step on the device: one thread per state, no communication between
// threads. A maximising step searches the whole affordable bracket 0 .. imax
// (no lower bound from a neighbour's choice); an evaluation step re-values
// the choice held in G and leaves G alone.
#include "deviceCode.h"
#include "stepOfBlockCall.h"

namespace gpu {

// One Bellman step of every state; with howard set it evaluates the policy
// held in G (the flag every other step routine calls evaluatePolicy).
VFI_KERNEL void vfStep(int nk, int nz, double eta, double beta, double alpha, double delta, char maxtype, bool howard,
                       const double* K, const double* Z, const double* P, const double* V0, double* V, double* G)
{
    vfStepOfBlock(0, nk, nz, eta, beta, alpha, delta, maxtype, howard, K, Z, P, V0, V, G);
}

}  // namespace gpu
