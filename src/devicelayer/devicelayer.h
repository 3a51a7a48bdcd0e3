#pragma once
// A small device of our own that runs device code on the host's cores. It
// offers what the GPU solver needs from a device runtime and a device BLAS:
// allocation, copy back to the host and release of device arrays; kernel
// launch over a grid of blocks of threads, with block and thread indices and
// a block-wide barrier; and a launch followed by the search for the change
// it made (the stand-alone vector operations are in vectorOperations.h).
//
// Every operation completes before it returns, so launches, vector
// operations and copies take effect in issue order. Device arrays come from
// the layer's own allocator and are registered: the copy, the vector
// operations and kernel launches refuse pointers that do not lie inside a
// live device allocation, which keeps device and host memory apart.
//
// Operations are issued from one host thread at a time, except in solve
// scopes on workers of their own (layerSolves.h). The blocks of a
// launch, and the elements of a vector operation, run in parallel on a pool
// of workers: one per core the program may use, unless the environment
// variable VFI_DEVICE_WORKERS or setWorkers says otherwise.
// Each worker keeps the same share of every launch and vector from one
// operation to the next, so what it wrote stays in its core's cache. The
// threads of one block run one after another on one worker.
//
// This header is the layer's face: each part below has one job and refuses
// to be included on its own. What only the layer's tests and benchmarks use
// is in testHooks.h.
#define VFI_DEVICELAYER_FACE
#include "layerKernel.h"
#include "layerLaunch.h"
#include "layerMemory.h"
#include "layerSolves.h"
#include "layerStatus.h"
#include "layerWorkers.h"
