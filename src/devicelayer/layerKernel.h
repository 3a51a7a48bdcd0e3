#pragma once
// The kernel side of the device layer: what device code sees while it runs,
// its thread and block indices, the block-wide barrier and lane groups.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif

namespace devicelayer {

struct Dim3 {
    unsigned x = 1, y = 1, z = 1;
};

// The most threads a block may have, as on a GPU.
inline constexpr unsigned maxThreadsPerBlock = 1024;

// Indices of the running thread; valid only inside a kernel. Defined here
// (constant-initialised) so that kernels read them without a call.
inline thread_local Dim3 threadIdx;
inline thread_local Dim3 blockIdx;
inline thread_local Dim3 blockDim;
inline thread_local Dim3 gridDim;

// Block-wide barrier. A block runs its threads one after another, once per
// segment of the kernel, segments being the code between barriers: first
// the code before the first barrier for every thread, then the code after
// it. A kernel with barriers guards each segment's code with inSegment(n);
// what stands outside every guard runs again in every segment, so it must
// only compute from the kernel's parameters, and a thread carries nothing
// from one segment to the next except through device memory.
void barrier();
bool inSegment(int n);

// Lanes. A kernel whose threads do not communicate may run several
// threads of its block in one call, so that the core overlaps their
// instruction chains: takeThreads(most) claims the running thread and up to
// most - 1 threads after it, in the block's order (x fastest, then y, z), and
// returns how many it claimed (fewer at the end of the block). The call then
// does the work of thread threadOfLane(l) for every lane l below that count,
// and the layer goes on after the last one. A kernel that never calls it runs
// one thread per call. A kernel with barriers that takes threads takes the
// same ones in every segment: it calls takeThreads outside every guard.

namespace detail {
// The running call's threads: threadsOfCall of them from number firstThreadOfCall on.
inline thread_local unsigned firstThreadOfCall = 0;
inline thread_local int threadsOfCall = 1;

// The index of thread t of a block, counted x fastest, then y, then z.
inline Dim3 threadInBlock(Dim3 block, unsigned t)
{
    return Dim3{t % block.x, t / block.x % block.y, t / block.x / block.y};
}

// The index steps after index in a block or grid of the given shape, x
// fastest; whole rows at a time, so that a step of a lane group's width
// over a block as wide costs no division.
inline Dim3 indexAfter(Dim3 index, unsigned steps, Dim3 shape)
{
    index.x += steps;
    if (index.x < shape.x) [[likely]]
        return index;
    do {
        index.x -= shape.x;
        if (++index.y == shape.y) {
            index.y = 0;
            ++index.z;
        }
    } while (index.x >= shape.x);
    return index;
}
}  // namespace detail

inline int takeThreads(int most)
{
    const unsigned left = blockDim.x * blockDim.y * blockDim.z - detail::firstThreadOfCall;
    detail::threadsOfCall = most < 1 ? 1 : static_cast<int>(static_cast<unsigned>(most) < left ? most : left);
    return detail::threadsOfCall;
}

// The layer sets threadIdx to the call's first thread, so the others follow
// from it row by row, without the divisions of threadInBlock.
inline Dim3 threadOfLane(int lane) { return detail::indexAfter(threadIdx, static_cast<unsigned>(lane), blockDim); }

}  // namespace devicelayer
