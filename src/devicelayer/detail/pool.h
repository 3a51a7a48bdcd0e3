#pragma once
// The layer's workers, shared by kernel launches and the vector operations.
// Worker 0 is the calling thread; workers 1 .. workers() - 1 are helper
// threads that live from the first operation to the end of the program.
#include <cstddef>

namespace devicelayer {

// Runs task(context, self, count) once for every self = 0 .. count - 1,
// count the number of workers, and returns when every run has returned:
// self 0 on the calling thread, self k on helper k when that helper takes up
// the operation in time, else on the calling thread after its own, so that a
// helper the system delays holds up nothing. count is passed to the task so
// that it splits work the same way.
using WorkerTask = void (*)(void* context, int self, int count);
void runOnEveryWorker(WorkerTask task, void* context);

// Worker self's part [first, end) of n items, in whole runs of unit items
// (the last run may be shorter). The same n, unit and count always give the
// same parts, so an operation over data an earlier one wrote with the same
// split finds it in the same worker's cache.
struct Part {
    std::size_t first, end;
};
Part partOf(std::size_t n, std::size_t unit, int self, int count);

}  // namespace devicelayer
