// The search for the change a launch makes, in the launch's own pass: what
// the GPU solver runs after every Bellman step (launchThenLargestChange).
#include <cstdint>
#include <cstring>

#include "devicelayer.h"
#include "grid.h"
#include "largestMagnitude.h"
#include "solveState.h"

namespace devicelayer {
namespace detail {
namespace {

// The largest magnitude of the part's elements of y + a*x, NaNs passed
// over (a comparison with one is false), -1 for none: two elements side by
// side in each of two runs of their own, so that no comparison waits for the
// one before; each element's arithmetic is axpyElement's.
double largestMagnitudeOfPart(const Change& c, Part part)
{
    using Two = double __attribute__((vector_size(16)));
    using TwoBits = long long __attribute__((vector_size(16)));
    const auto load = [](const double* p) {
        Two v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const TwoBits magnitudeBits = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const auto magnitudes = [&](std::size_t k) {
        const Two product = c.a * load(c.x + k);
        const Two sum = load(c.y + k) + product;
        return reinterpret_cast<Two>(reinterpret_cast<TwoBits>(sum) & magnitudeBits);
    };
    Two most[2] = {{-1.0, -1.0}, {-1.0, -1.0}};
    std::size_t k = part.first;
    for (; k + 4 <= part.end; k += 4)
        for (int r = 0; r < 2; ++r) {
            const Two m = magnitudes(k + 2 * static_cast<std::size_t>(r));
            most[r] = m > most[r] ? m : most[r];
        }
    double best = -1.0;
    for (int r = 0; r < 2; ++r)
        for (int l = 0; l < 2; ++l)
            best = most[r][l] > best ? most[r][l] : best;
    for (; k < part.end; ++k) {
        const double magnitude = std::fabs(axpyElement(c.a, c.x[k], c.y[k]));
        best = magnitude > best ? magnitude : best;
    }
    return best;
}

struct Search {
    const Change& change;
    Largest* slots;  // one a worker
};

// Block b's part of the change's search, on the worker that just ran the
// block: its elements of y + a*x, computed and compared, not stored. A block
// whose largest magnitude is below the worker's best so far cannot change
// the worker's result (firstLargestOfEither), so only its magnitudes are
// formed; the block holding the vector's first element is always searched,
// since a NaN there is the result.
void searchChangeOfBlock(const void* context, std::uint32_t block, int worker)
{
    const Search& search = *static_cast<const Search*>(context);
    const Change& c = search.change;
    const std::size_t first = std::size_t{block} * static_cast<std::size_t>(c.unit);
    const Part part{first, first + static_cast<std::size_t>(c.unit)};
    const Largest& sofar = search.slots[worker];
    if (first != 0 && sofar.position >= 0 && largestMagnitudeOfPart(c, part) < sofar.magnitude)
        return;
    Largest best = startOfPart(part, [&] { return axpyElement(c.a, c.x[0], c.y[0]); });
    for (std::size_t k = part.first; k < part.end; ++k)
        consider(best, std::fabs(axpyElement(c.a, c.x[k], c.y[k])), k);
    search.slots[worker] = firstLargestOfEither(search.slots[worker], best);
}

}  // namespace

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
    const Search search{change, searchSlots()};
    for (int w = 0; w < count; ++w)
        search.slots[w] = Largest{-1.0, -1};
    if (const Status status = runGridThen(grid, block, body, args, searchChangeOfBlock, &search);
        status != Status::success) {
        *failedOperation = "launch";
        return status;
    }
    const Largest best = largestOfWorkers(search.slots, count);
    const auto k = static_cast<std::size_t>(best.position);  // block 0's part always holds element 0
    if (!change.keepY)
        change.y[k] = axpyElement(change.a, change.x[k], change.y[k]);
    *position = static_cast<int>(best.position + 1);
    return Status::success;
}

}  // namespace detail

}  // namespace devicelayer
