#pragma once
// The model on the device at the configured settings, as the GPU solver
// builds it: the productivity process, the capital grid and the initial value
// function, each by its set-up kernel. The solver, the step benchmark and the
// device tests all start from here.
#include "ar1.cuh"
#include "deviceRuntime.h"
#include "globalvars.h"
#include "kGrid.cuh"
#include "launchShapes.h"
#include "tauchenWidth.h"
#include "vfInit.cuh"

namespace gpu {

// Fills Z (nz doubles) and P (nz*nz), then K (nk) from Z, then the initial
// value function V (nk*nz) from Z; V null: another process writes it.
inline void setUpModel(double* K, double* Z, double* P, double* V)
{
    const LaunchShape productivity = productivityShape(nz);
    const LaunchShape capital = capitalShape(nk, block_size);
    const LaunchShape states = stateShape(nk, nz, block_size);
    launch("ar1", ar1, productivity.grid, productivity.block, nz, tauchenWidth, mu, sigma, rho, Z, P);
    launch("kGrid", kGrid, capital.grid, capital.block, nk, nz, beta, alpha, delta, Z, K);
    if (V != nullptr)
        launch("vfInit", vfInit, states.grid, states.block, nz, eta, beta, alpha, delta, Z, V);
}

}  // namespace gpu
