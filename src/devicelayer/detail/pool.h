#pragma once
// The layer's workers, shared by kernel launches and the vector operations.
// Worker 0 is the calling thread; workers 1 .. workers() - 1 are helper
// threads that live from the first operation to the end of the program.
#include <cstddef>

namespace devicelayer {

// Runs task(context, self, count) on the calling thread (self 0) and on each
// helper (self 1 .. count - 1, count the number of workers) that takes up the
// operation before the calling thread's run has returned, and returns when
// every run has returned. A helper the system delays is not waited for, so
// the task hands out its work through claims that any worker may make, and
// the calling thread's run returns only once every piece is claimed.
// count is passed to the task so that it splits work the same way.
using WorkerTask = void (*)(void* context, int self, int count);
void runOnWorkers(WorkerTask task, void* context);

// Worker self's part [first, end) of n items, in whole runs of unit items
// (the last run may be shorter). The same n, unit and count always give the
// same parts, so an operation over data an earlier one wrote with the same
// split finds it in the same worker's cache.
struct Part {
    std::size_t first, end;
};
Part partOf(std::size_t n, std::size_t unit, int self, int count);

}  // namespace devicelayer
