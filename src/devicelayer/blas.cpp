// The vector operations of the device, over device arrays only. Each runs
// on every worker, each over its own part of the vector, split as the
// launches split their blocks: the elements a worker's blocks wrote are in
// its core's cache.
#include <cmath>

#include "devicelayer.h"
#include "environment.h"
#include "grid.h"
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

// The search of one part starts from nothing, or, in the part holding the
// first element of the vector, from that element, NaN or not, as a
// sequential scan does; after it only a strictly larger magnitude replaces
// the best (a NaN never does).
// first(), the first element, is read only by the worker whose part holds it.
template <class First>
Largest startOfPart(Part part, First first)
{
    return part.first == 0 && part.end > 0 ? Largest{std::fabs(first()), 0} : Largest{-1.0, -1};
}

inline void consider(Largest& best, double magnitude, std::size_t k)
{
    if (magnitude > best.magnitude)
        best = Largest{magnitude, static_cast<long long>(k)};
}

// The workers' results of the running search, the pool running one operation at a time.
Largest largestOfWorker[maxWorkers];

// Of the first largest of two disjoint parts, what one scan over both finds:
// a NaN can only be the result of the part holding the vector's first
// element, which a scan never replaces; else the larger magnitude, the
// earlier position of equal ones. So parts combine in any order.
Largest firstLargestOfEither(const Largest& a, const Largest& b)
{
    if (a.position < 0 || std::isnan(b.magnitude))
        return b;
    if (b.position < 0 || std::isnan(a.magnitude))
        return a;
    if (a.magnitude != b.magnitude)
        return a.magnitude > b.magnitude ? a : b;
    return a.position < b.position ? a : b;
}

// The workers' results combined: what one scan over the whole vector finds.
Largest largestOfWorkers(int count)
{
    Largest best{-1.0, -1};
    for (int w = 0; w < count; ++w)
        best = firstLargestOfEither(best, largestOfWorker[w]);
    return best;
}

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
    if (op.incx == 1 && op.incy == 1) {  // the solver's case, in vector instructions
        for (std::size_t k = part.first; k < part.end; ++k)
            op.y[k] = axpyElement(op.a, op.x[k], op.y[k]);
        return;
    }
    for (std::size_t k = part.first; k < part.end; ++k)
        op.y[k * op.incy] = axpyElement(op.a, op.x[k * op.incx], op.y[k * op.incy]);
}

// The search of a unit-stride part in interleaved runs, whose comparisons
// the core overlaps: each run keeps its own first largest, and of those the
// largest wins, the earliest of equal ones, which is what one scan finds.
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
    largestOfWorker[self] = largestOfPart(op.x, op.incx, partOf(static_cast<std::size_t>(op.n), partUnit, self, count));
}

// Each worker searches its part of y right after updating it, while it is
// in its core's first-level cache.
void axpyIamaxPart(void* context, int self, int count)
{
    const Axpy& op = *static_cast<const Axpy*>(context);
    const Part part = partOf(static_cast<std::size_t>(op.n), partUnit, self, count);
    axpyOfPart(op, part);
    largestOfWorker[self] = largestOfPart(op.y, op.incy, part);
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

// Block b's part of the change's search, on the worker that just ran the
// block: its elements of y + a*x, computed and compared, not stored.
void searchChangeOfBlock(const void* context, std::uint32_t block, int worker)
{
    const Change& c = *static_cast<const Change*>(context);
    const std::size_t first = std::size_t{block} * static_cast<std::size_t>(c.unit);
    const Part part{first, first + static_cast<std::size_t>(c.unit)};
    Largest best = startOfPart(part, [&] { return axpyElement(c.a, c.x[0], c.y[0]); });
    for (std::size_t k = part.first; k < part.end; ++k)
        consider(best, std::fabs(axpyElement(c.a, c.x[k], c.y[k])), k);
    largestOfWorker[worker] = firstLargestOfEither(largestOfWorker[worker], best);
}

}  // namespace

namespace detail {

Status runGridThenLargestChange(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args,
                                const Change& change, int* position, const char** failedOperation)
{
    const unsigned long long blocks = 1ull * grid.x * grid.y * grid.z;
    if (const Status status = checkAxpy(change.n, change.x, 1, change.y, 1); status != Status::success) {
        *failedOperation = "daxpy";
        return status;
    }
    if (change.n < 1 || change.unit < 1 || 1ull * change.n != blocks * static_cast<unsigned>(change.unit)) {
        *failedOperation = "daxpy";
        return Status::invalidValue;
    }
    if (const Status status = checkIamax(change.n, change.y, 1); status != Status::success) {
        *failedOperation = "idamax";
        return status;
    }
    const int count = workers();
    for (int w = 0; w < count; ++w)
        largestOfWorker[w] = Largest{-1.0, -1};
    if (const Status status = runGridThen(grid, block, body, args, searchChangeOfBlock, &change);
        status != Status::success) {
        *failedOperation = "launch";
        return status;
    }
    const Largest best = largestOfWorkers(count);
    const auto k = static_cast<std::size_t>(best.position);  // block 0's part always holds element 0
    change.y[k] = axpyElement(change.a, change.x[k], change.y[k]);
    *position = static_cast<int>(best.position + 1);
    return Status::success;
}

}  // namespace detail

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
    *position = static_cast<int>(largestOfWorkers(workers()).position + 1);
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
    *position = static_cast<int>(largestOfWorkers(workers()).position + 1);
    return Status::success;
}

}  // namespace devicelayer
