// The layer's stand-alone vector operations (vectorOperations.h), over
// device arrays only. Each runs on every worker, each over its own part of
// the vector, split as the launches split their blocks.
#include "vectorOperations.h"

#include <cmath>

#include "devicelayer.h"
#include "largestMagnitude.h"
#include "pool.h"
#include "solveState.h"

namespace devicelayer {
namespace {

using namespace detail;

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

void axpyOfPart(const Axpy& op, Part part)
{
    if (op.incx == 1 && op.incy == 1) {  // unit strides, in vector instructions
        for (std::size_t k = part.first; k < part.end; ++k)
            op.y[k] = axpyElement(op.a, op.x[k], op.y[k]);
        return;
    }
    for (std::size_t k = part.first; k < part.end; ++k)
        op.y[k * op.incy] = axpyElement(op.a, op.x[k * op.incx], op.y[k * op.incy]);
}

// The search of a unit-stride part in interleaved runs: each run keeps its
// own first largest, and of those the largest wins, the earliest of equal
// ones, which is what one scan finds.
// A NaN start (the vector's first element) stays, as in one scan.
Largest largestOfUnitStridePart(const double* x, Part part, const Largest& start)
{
    Largest best = start;
    constexpr int runs = 4;
    double magnitude[runs] = {-1.0, -1.0, -1.0, -1.0};
    std::size_t position[runs] = {};
    std::size_t k = part.first;
    for (; k + runs <= part.end; k += runs)
        for (int r = 0; r < runs; ++r) {
            const double m = std::fabs(x[k + r]);
            if (m > magnitude[r]) {
                magnitude[r] = m;
                position[r] = k + r;
            }
        }
    for (; k < part.end; ++k) {  // after every element of the runs, so run 0 stays in order
        const double m = std::fabs(x[k]);
        if (m > magnitude[0]) {
            magnitude[0] = m;
            position[0] = k;
        }
    }
    if (std::isnan(best.magnitude))
        return best;
    for (int r = 0; r < runs; ++r) {
        const auto p = static_cast<long long>(position[r]);
        if (magnitude[r] > best.magnitude || (magnitude[r] == best.magnitude && p < best.position))
            best = Largest{magnitude[r], p};
    }
    return best;
}

Largest largestOfPart(const double* x, int incx, Part part)
{
    Largest best = startOfPart(part, [&] { return x[0]; });
    if (incx == 1)
        return largestOfUnitStridePart(x, part, best);
    for (std::size_t k = part.first; k < part.end; ++k)
        consider(best, std::fabs(x[k * incx]), k);
    return best;
}

void axpyPart(void* context, int self, int count)
{
    const Axpy& op = *static_cast<const Axpy*>(context);
    axpyOfPart(op, partOf(static_cast<std::size_t>(op.n), partUnit, self, count));
}

struct Iamax {
    int n;
    const double* x;
    int incx;
};

void iamaxPart(void* context, int self, int count)
{
    const Iamax& op = *static_cast<const Iamax*>(context);
    searchSlots()[self] = largestOfPart(op.x, op.incx, partOf(static_cast<std::size_t>(op.n), partUnit, self, count));
}

// Each worker searches its part of y right after updating it, while it is
// in its core's first-level cache.
void axpyIamaxPart(void* context, int self, int count)
{
    const Axpy& op = *static_cast<const Axpy*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    axpyOfPart(op, part);
    searchSlots()[self] = largestOfPart(op.y, op.incy, part);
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
    *position = static_cast<int>(largestOfWorkers(searchSlots(), workers()).position + 1);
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
    *position = static_cast<int>(largestOfWorkers(searchSlots(), workers()).position + 1);
    return Status::success;
}

}  // namespace devicelayer
