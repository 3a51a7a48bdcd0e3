#pragma once
// What the layer's searches for the first element of largest magnitude
// share: the checks of their vectors, the update y + a*x of one element, and
// the first largest of a part of a vector, per worker and combined.
#include <cmath>
#include <cstddef>

#include "devicelayer.h"
#include "environment.h"
#include "pool.h"

namespace devicelayer {
namespace detail {

// Bytes spanned by n elements of stride inc, from the first to the last.
inline std::size_t span(int n, int inc)
{
    return (static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(inc) + 1) * sizeof(double);
}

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
inline Largest startOfPart(Part part, First first)
{
    return part.first == 0 && part.end > 0 ? Largest{std::fabs(first()), 0} : Largest{-1.0, -1};
}

inline void consider(Largest& best, double magnitude, std::size_t k)
{
    if (magnitude > best.magnitude)
        best = Largest{magnitude, static_cast<long long>(k)};
}

// The workers' results of the running search, the pool running one
// operation at a time (a solve on its own worker has its own: solveState.h).
inline Largest largestOfWorker[maxWorkers];

// Of the first largest of two disjoint parts, what one scan over both finds:
// a NaN can only be the result of the part holding the vector's first
// element, which a scan never replaces; else the larger magnitude, the
// earlier position of equal ones. So parts combine in any order.
inline Largest firstLargestOfEither(const Largest& a, const Largest& b)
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
inline Largest largestOfWorkers(const Largest* slots, int count)
{
    Largest best{-1.0, -1};
    for (int w = 0; w < count; ++w)
        best = firstLargestOfEither(best, slots[w]);
    return best;
}

inline Status checkAxpy(int n, const double* x, int incx, const double* y, int incy)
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

inline Status checkIamax(int n, const double* x, int incx)
{
    if (const Status refused = admit("idamax"); refused != Status::success)
        return refused;
    if (n < 1 || incx < 1)
        return Status::success;
    return isDeviceRange(x, span(n, incx)) ? Status::success : Status::invalidDevicePointer;
}

}  // namespace detail
}  // namespace devicelayer
