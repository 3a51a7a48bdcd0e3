#pragma once
// The GPU solver: value function into V, policy (capital index as double)
// into G, both host state arrays of nk*nz doubles written only at the end.
// It prints the lines "GPU Memory Allocation: " and "GPU Solve Time: ".
// Any failing device operation ends the program with a message on stderr.
#include "settings.h"
#include "solveInfo.h"

int vfiGPU(double* V, double* G);
int vfiGPU(double* V, double* G, const Settings& settings, const SolveRequest* request, SolveResult* result);
int vfiGPU(double* V, double* G, const SolveRequest* request, SolveResult* result);  // the build's settings

// "cuda" when built with nvcc for a GPU, "device layer" on the CPU device layer.
const char* vfiDeviceName();
// The device layer's worker threads for the next solve; 0 on a GPU.
int vfiDeviceWorkers();
