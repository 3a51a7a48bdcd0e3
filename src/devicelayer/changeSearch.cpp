// The search for the change a launch makes, in the launch's own pass: what
// the GPU solver runs after every Bellman step (launchThenLargestChange).
#include <cstdint>

#include "devicelayer.h"
#include "grid.h"
#include "largestMagnitude.h"
#include "solveState.h"

namespace devicelayer {
namespace detail {
namespace {

struct Search {
    const Change& change;
    Largest* slots;  // one a worker
};

// Block b's part of the change's search, on the worker that just ran the
// block: its elements of y + a*x, computed and compared, not stored.
void searchChangeOfBlock(const void* context, std::uint32_t block, int worker)
{
    const Search& search = *static_cast<const Search*>(context);
    const Change& c = search.change;
    const std::size_t first = std::size_t{block} * static_cast<std::size_t>(c.unit);
    const Part part{first, first + static_cast<std::size_t>(c.unit)};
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
