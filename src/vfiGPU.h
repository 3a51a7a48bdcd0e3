#pragma once
// The GPU solver: value function into V, policy (capital index as double)
// into G, both host state arrays of nk*nz doubles written only at the end.
// Returns 0; or 1 once a failing device operation has been reported on
// stderr ("vfi: <operation> failed for <what>: <error>"), the solve ended and
// its device arrays released. It prints nothing on standard output.
#include "settings.h"
#include "solveInfo.h"

int vfiGPU(double* V, double* G);
// With the settings, a request and the result: the steps, the last change,
// the times of the allocation and of the steps (those reached before a
// failure too) and, when asked, the grids. Without settings, the build's.
int vfiGPU(double* V, double* G, const Settings& settings, const SolveRequest* request, SolveResult* result);
int vfiGPU(double* V, double* G, const SolveRequest* request, SolveResult* result);

// "cuda" when built with nvcc for a GPU, "device layer" on the CPU device layer.
const char* vfiDeviceName();
// The device layer's worker threads for the next solve; 0 on a GPU.
int vfiDeviceWorkers();
// Whether solves placed on their own workers (DevicePlacement::ownWorker)
// run side by side: on the device layer; a GPU runs them one after another.
bool vfiDeviceSolvesSideBySide();
