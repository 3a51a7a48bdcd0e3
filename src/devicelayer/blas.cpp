// The two vector operations of the device, over device arrays only.
#include "devicelayer.h"

#include <cmath>

namespace devicelayer {
namespace {

// Bytes spanned by n elements of stride inc, from the first to the last.
std::size_t span(int n, int inc)
{
    return (static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(inc) + 1) * sizeof(double);
}

}  // namespace

Status daxpy(int n, double a, const double* x, int incx, double* y, int incy)
{
    if (injectedFault("daxpy"))
        return Status::injectedFault;
    if (n < 1)
        return Status::success;
    if (incx < 1 || incy < 1)
        return Status::invalidValue;
    if (!isDeviceRange(x, span(n, incx)) || !isDeviceRange(y, span(n, incy)))
        return Status::invalidDevicePointer;
    for (int k = 0; k < n; ++k) {
        // Product and sum rounded apart, as the layer builds without contraction.
        const double product = a * x[static_cast<std::size_t>(k) * incx];
        y[static_cast<std::size_t>(k) * incy] += product;
    }
    return Status::success;
}

Status idamax(int n, const double* x, int incx, int* position)
{
    *position = 0;
    if (injectedFault("idamax"))
        return Status::injectedFault;
    if (n < 1 || incx < 1)
        return Status::success;
    if (!isDeviceRange(x, span(n, incx)))
        return Status::invalidDevicePointer;
    // The first of equal magnitudes wins: only a strictly larger one replaces it.
    int best = 0;
    double largest = std::fabs(x[0]);
    for (int k = 1; k < n; ++k) {
        const double magnitude = std::fabs(x[static_cast<std::size_t>(k) * incx]);
        if (magnitude > largest) {
            largest = magnitude;
            best = k;
        }
    }
    *position = best + 1;
    return Status::success;
}

}  // namespace devicelayer
