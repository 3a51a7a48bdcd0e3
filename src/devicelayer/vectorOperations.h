#pragma once
// The layer's stand-alone vector operations. No solve calls them: the GPU
// solver forms a step's change with its launch (launchThenLargestChange in
// devicelayer.h). The layer's tests hold that search to them, and the
// benchmarks time them beside it.
#include "devicelayer.h"

namespace devicelayer {

// y := a*x + y over n elements with strides incx, incy (both >= 1).
Status daxpy(int n, double a, const double* x, int incx, double* y, int incy);
// *position := 1-based position of the first element of largest absolute
// value among n elements of stride incx; 0 when n < 1 or incx < 1.
Status idamax(int n, const double* x, int incx, int* position);
// daxpy(n, a, x, incx, y, incy), then idamax(n, y, incy, position), in one
// pass of the workers, with the results of the two. On failure
// *failedOperation is "daxpy" or "idamax", the one that would have failed
// (nothing is written to y when the idamax part fails its checks).
Status daxpyThenIdamax(int n, double a, const double* x, int incx, double* y, int incy, int* position,
                       const char** failedOperation);

}  // namespace devicelayer
