// The two vector operations of the device, over device arrays only. Both
// run on every worker, each over its own part of the vector, split as the
// launches split their blocks: the elements a worker's blocks wrote are in
// its core's cache.
#include <cmath>
#include <memory>

#include "devicelayer.h"
#include "pool.h"

namespace devicelayer {
namespace {

// Bytes spanned by n elements of stride inc, from the first to the last.
std::size_t span(int n, int inc)
{
    return (static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(inc) + 1) * sizeof(double);
}

// Elements of one part: whole cache lines of a unit-stride vector.
constexpr std::size_t partUnit = 8;

struct Axpy {
    int n;
    double a;
    const double* x;
    int incx;
    double* y;
    int incy;
};

void axpyPart(void* context, int self, int count)
{
    const Axpy& op = *static_cast<const Axpy*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    for (std::size_t k = part.first; k < part.end; ++k) {
        // Product and sum rounded apart, as the layer builds without contraction.
        const double product = op.a * op.x[k * op.incx];
        op.y[k * op.incy] += product;
    }
}

// The first element of largest magnitude within one part; position -1 when
// the part holds only NaNs (which never compare larger).
struct Largest {
    double magnitude;
    long long position;
};

struct Iamax {
    int n;
    const double* x;
    int incx;
    std::unique_ptr<Largest[]> parts;  // one per worker
};

void iamaxPart(void* context, int self, int count)
{
    Iamax& op = *static_cast<Iamax*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    // The first element seeds the scan, NaN or not, as a sequential scan does.
    Largest best{-1.0, -1};
    if (part.first == 0 && part.end > 0)
        best = Largest{std::fabs(op.x[0]), 0};
    for (std::size_t k = part.first; k < part.end; ++k) {
        const double magnitude = std::fabs(op.x[k * op.incx]);
        if (magnitude > best.magnitude)  // only a strictly larger one replaces it
            best = Largest{magnitude, static_cast<long long>(k)};
    }
    op.parts[self] = best;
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
    Axpy op{n, a, x, incx, y, incy};
    runOnEveryWorker(axpyPart, &op);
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
    // Parts in order, each replacing the result only when strictly larger:
    // the first of equal magnitudes wins, as in one scan from the start.
    const int count = workers();
    Iamax op{n, x, incx, std::make_unique<Largest[]>(count)};
    runOnEveryWorker(iamaxPart, &op);
    // The part holding the first element comes first among those not empty.
    long long best = -1;
    double largest = 0.0;
    for (int w = 0; w < count; ++w) {
        const Largest& part = op.parts[w];
        if (part.position >= 0 && (best < 0 || part.magnitude > largest)) {
            largest = part.magnitude;
            best = part.position;
        }
    }
    *position = best + 1;
    return Status::success;
}

}  // namespace devicelayer
