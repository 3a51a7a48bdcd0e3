// The vector operations of the device, over device arrays only. Each runs
// on every worker, each over its own part of the vector, split as the
// launches split their blocks: the elements a worker's blocks wrote are in
// its core's cache.
#include <cmath>

#include "devicelayer.h"
#include "environment.h"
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

// Product and sum rounded apart, as the layer builds without contraction.
inline double axpyElement(double a, double x, double y)
{
    const double product = a * x;
    return y + product;
}

// The first element of largest magnitude within one part; position -1 when
// the part holds only NaNs (which never compare larger). One line each, so
// that workers writing theirs do not share one.
struct alignas(64) Largest {
    double magnitude;
    long long position;
};

// Takes element k of magnitude m into the search of one part. The first
// element of the vector seeds the search, NaN or not, as a sequential scan
// does; after it only a strictly larger magnitude replaces the best.
inline void consider(Largest& best, double magnitude, std::size_t k)
{
    if (magnitude > best.magnitude || k == 0)
        best = Largest{magnitude, static_cast<long long>(k)};
}

constexpr Largest nothingYet{-1.0, -1};

// The workers' results of the running search, the pool running one operation at a time.
Largest largestOfWorker[maxWorkers];

// The parts in order, each replacing the result only when strictly larger:
// the first of equal magnitudes wins, as in one scan from the start. The
// part holding the first element comes first among those not empty.
int firstLargest(int count)
{
    long long best = -1;
    double largest = 0.0;
    for (int w = 0; w < count; ++w) {
        const Largest& part = largestOfWorker[w];
        if (part.position >= 0 && (best < 0 || part.magnitude > largest)) {
            largest = part.magnitude;
            best = part.position;
        }
    }
    return static_cast<int>(best + 1);
}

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
    for (std::size_t k = part.first; k < part.end; ++k)
        op.y[k * op.incy] = axpyElement(op.a, op.x[k * op.incx], op.y[k * op.incy]);
}

struct Iamax {
    int n;
    const double* x;
    int incx;
};

void iamaxPart(void* context, int self, int count)
{
    const Iamax& op = *static_cast<const Iamax*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    Largest best = nothingYet;
    for (std::size_t k = part.first; k < part.end; ++k)
        consider(best, std::fabs(op.x[k * op.incx]), k);
    largestOfWorker[self] = best;
}

// Each worker searches its part of y as it updates it.
void axpyIamaxPart(void* context, int self, int count)
{
    const Axpy& op = *static_cast<const Axpy*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    Largest best = nothingYet;
    for (std::size_t k = part.first; k < part.end; ++k) {
        const double value = axpyElement(op.a, op.x[k * op.incx], op.y[k * op.incy]);
        op.y[k * op.incy] = value;
        consider(best, std::fabs(value), k);
    }
    largestOfWorker[self] = best;
}

Status checkAxpy(int n, const double* x, int incx, const double* y, int incy)
{
    if (const Status refused = admit("daxpy"); refused != Status::success)
        return refused;
    if (n < 1)
        return Status::success;
    if (incx < 1 || incy < 1)
        return Status::invalidValue;
    if (!isDeviceRange(x, span(n, incx)) || !isDeviceRange(y, span(n, incy)))
        return Status::invalidDevicePointer;
    return Status::success;
}

Status checkIamax(int n, const double* x, int incx)
{
    if (const Status refused = admit("idamax"); refused != Status::success)
        return refused;
    if (n < 1 || incx < 1)
        return Status::success;
    return isDeviceRange(x, span(n, incx)) ? Status::success : Status::invalidDevicePointer;
}

}  // namespace

Status daxpy(int n, double a, const double* x, int incx, double* y, int incy)
{
    if (const Status status = checkAxpy(n, x, incx, y, incy); status != Status::success || n < 1)
        return status;
    Axpy op{n, a, x, incx, y, incy};
    runOnEveryWorker(axpyPart, &op);
    return Status::success;
}

Status idamax(int n, const double* x, int incx, int* position)
{
    *position = 0;
    if (const Status status = checkIamax(n, x, incx); status != Status::success || n < 1 || incx < 1)
        return status;
    Iamax op{n, x, incx};
    runOnEveryWorker(iamaxPart, &op);
    *position = firstLargest(workers());
    return Status::success;
}

Status daxpyThenIdamax(int n, double a, const double* x, int incx, double* y, int incy, int* position,
                       const char** failedOperation)
{
    *position = 0;
    *failedOperation = nullptr;
    if (const Status status = checkAxpy(n, x, incx, y, incy); status != Status::success) {
        *failedOperation = "daxpy";
        return status;
    }
    if (const Status status = checkIamax(n, y, incy); status != Status::success) {
        *failedOperation = "idamax";
        return status;
    }
    if (n < 1)
        return Status::success;
    Axpy op{n, a, x, incx, y, incy};
    runOnEveryWorker(axpyIamaxPart, &op);
    *position = firstLargest(workers());
    return Status::success;
}

}  // namespace devicelayer
