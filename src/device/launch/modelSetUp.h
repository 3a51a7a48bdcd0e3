#pragma once
// The model on the device at the settings given, as the GPU solver
// builds it: the productivity process, the capital grid and the initial value
// function, each by its set-up kernel. The solver, the step benchmark and the
// device tests all start from here.
#include "ar1.cuh"
#include "deviceRuntime.h"
#include "kGrid.cuh"
#include "launchShapes.h"
#include "rouwenhorst.cuh"
#include "settings.h"
#include "vfInit.cuh"

namespace gpu {

// Fills Z (nz doubles) and P (nz*nz) by the settings' shock_discretisation, then K (nk) from Z, then the initial
// value function V (nk*nz) from Z; V null: another process writes it.
inline void setUpModel(const Settings& settings, double* K, double* Z, double* P, double* V)
{
    const Settings& s = settings;
    const int nk = s.nk, nz = s.nz, block_size = s.block_size;
    const LaunchShape productivity = productivityShape(nz);
    const LaunchShape capital = capitalShape(nk, block_size);
    const LaunchShape states = stateShape(nk, nz, block_size);
    if (s.shock_discretisation == ShockDiscretisation::rouwenhorst) {
        // The stages' second matrix, needed only while P is built.
        double* const scratch = deviceArray(nz * nz, "the productivity matrix's scratch");
        try {
            launch("rouwenhorst", rouwenhorst, productivity.grid, productivity.block, nz, s.mu, s.sigma, s.rho, Z, P,
                   scratch);
        } catch (...) {
            releaseAfterFailure(scratch);
            throw;
        }
        release(scratch, "the productivity matrix's scratch");
    } else {
        launch("ar1", ar1, productivity.grid, productivity.block, nz, s.tauchen_width, s.mu, s.sigma, s.rho, Z, P);
    }
    launch("kGrid", kGrid, capital.grid, capital.block, nk, nz, s.beta, s.alpha, s.delta, Z, K);
    if (V != nullptr)
        launch("vfInit", vfInit, states.grid, states.block, nz, s.eta, s.beta, s.alpha, s.delta, Z, V);
}

}  // namespace gpu
