#pragma once
// The launch's pass over the blocks of a grid, with work of an operation's
// own on each block right after it ran, on the worker that ran it.
#include <cstdint>

#include "devicelayer.h"

namespace devicelayer {

// Called with the number of the block (counted x fastest) and the worker.
using AfterBlock = void (*)(const void* context, std::uint32_t block, int worker);

// runGrid, with after(context, b, worker) once block b has run; null runs nothing.
Status runGridThen(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args, AfterBlock after,
                   const void* context);

}  // namespace devicelayer
