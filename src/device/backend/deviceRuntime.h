#pragma once
// The host side of the device as the GPU solver uses it: device arrays,
// copies back, kernel launches and the change a step makes, on CUDA and
// cuBLAS (VFI_CUDA, deviceRuntimeCuda.h) or on the CPU device layer
// (deviceRuntimeLayer.h). Every operation is checked: a failure is reported
// as "vfi: <operation> failed for <what>: <error>" on stderr and ends the
// solve (DeviceFailure, deviceRuntimeBase.h), so no result of a failed
// operation is used.
//
// Each backend provides, in namespace gpu:
//   deviceName                  what the solve runs on, for the programs' output
//   deviceWorkers()             the device layer's worker threads; 0 on a GPU
//   solvesSideBySide            whether solves issued from several threads run at once
//   SolveScope(ownWorker)       a solve's device state apart from other solves' (see SolveRequest::placement)
//   checkDevice()               before the first operation: settings the device cannot use end the solve
//   check(status, op, what)     reports a failed status of the backend
//   deviceArray(n, what)        n doubles on the device
//   copyToHost(host, d, n, what)  n doubles back, after the device work issued before
//   release(d, what), releaseAfterFailure(d)
//   launch(name, kernel, grid, block, args...)
//   Blas                        what the vector operations keep (a cuBLAS handle; nothing on the layer)
//   launchThenChange(blas, change, name, kernel, grid, block, args...)
//                               a launch, then the position of the change it made (StepChange)
//   changeHoldsEveryDifference  whether launchThenChange leaves every difference in before
#include "deviceRuntimeBase.h"

#if defined(VFI_CUDA)
#include "deviceRuntimeCuda.h"
#else
#include "deviceRuntimeLayer.h"
#endif
