#pragma once
// The GPU solver: value function into V, policy (capital index as double)
// into G, both host state arrays of nk*nz doubles written only at the end.
// It prints the lines "GPU Memory Allocation: " and "GPU Solve Time: ".
// Any failing device operation ends the program with a message on stderr.
#include "solveInfo.h"

int vfiGPU(double* V, double* G);
int vfiGPU(double* V, double* G, const SolveRequest* request, SolveResult* result);
inline int vfiGPU(double* V, double* G, SolveInfo* info) { return vfiGPU(V, G, info, info); }

// "cuda" when built with nvcc for a GPU, "device layer" on the CPU device layer.
const char* vfiDeviceName();
