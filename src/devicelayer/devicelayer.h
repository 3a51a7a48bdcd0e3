#pragma once
// A small device of our own that runs device code on the host's cores. It
// offers what the GPU solver needs from a device runtime and a device BLAS:
// allocation, copy back to the host and release of device arrays; kernel
// launch over a grid of blocks of threads, with block and thread indices and
// a block-wide barrier; and a launch followed by the search for the change
// it made (the stand-alone vector operations are in vectorOperations.h).
//
// Every operation completes before it returns, so launches, vector
// operations and copies take effect in issue order. Device arrays come from
// the layer's own allocator and are registered: the copy, the vector
// operations and kernel launches refuse pointers that do not lie inside a
// live device allocation, which keeps device and host memory apart.
//
// Operations are issued from one host thread at a time. The blocks of a
// launch, and the elements of a vector operation, run in parallel on a pool
// of workers: one per core the program may use, unless the environment
// variable VFI_DEVICE_WORKERS or setWorkers says otherwise.
// Each worker keeps the same share of every launch and vector from one
// operation to the next, so what it wrote stays in its core's cache. The
// threads of one block run one after another on one worker.
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace devicelayer {

enum class Status {
    success,
    outOfMemory,           // the allocation exceeds the device's free memory
    invalidDevicePointer,  // not (inside) a live device allocation
    invalidValue,          // a size, increment or launch shape that is not allowed
    barrierDivergence,     // threads of one block reached different numbers of barriers
    injectedFault,         // failed on purpose, for a test (VFI_DEVICE_FAULT)
    invalidEnvironment,    // a VFI_DEVICE_* variable is not usable (see environmentProblem)
};
const char* statusString(Status status);

// --- environment ---------------------------------------------------------
// VFI_DEVICE_WORKERS (1 .. maxWorkers), VFI_DEVICE_MEMORY (bytes, >= 1) and
// VFI_DEVICE_FAULT (<operation>:<n>, n >= 1) are read once, on first use; an
// unset or empty one means its default. When one of them is not usable,
// every operation fails with invalidEnvironment and this names the variable,
// its value and what it accepts; otherwise it is null.
const char* environmentProblem();

// True when the environment variable VFI_DEVICE_FAULT="<operation>:<n>" asks
// this call, the n-th of the operation (malloc, launch, copy, daxpy or
// idamax), to fail. For tests of the failure paths. daxpyThenIdamax counts
// as one call of each, launchThenLargestChange as one of launch, daxpy and idamax.
bool injectedFault(const char* operation);

// --- memory --------------------------------------------------------------
// bytes == 0 gives a null pointer and success, as on a GPU.
Status deviceMalloc(void** pointer, std::size_t bytes);
// Host memory the caller owns (such as memory shared with other processes)
// registered as device memory of `bytes`, as deviceMalloc's is: it counts
// against the capacity and as a call of malloc for VFI_DEVICE_FAULT.
// deviceFree ends the registration and leaves the memory to its owner.
Status deviceAdopt(void* pointer, std::size_t bytes);
// Frees what deviceMalloc gave; ends what deviceAdopt registered.
Status deviceFree(void* pointer);
// Copies bytes from device memory at src (inside one live allocation) to
// host memory at dst (outside every device allocation).
Status deviceMemcpyToHost(void* dst, const void* src, std::size_t bytes);
// True when [p, p + bytes) lies inside one live allocation (bytes 0: p inside one).
bool isDeviceRange(const void* p, std::size_t bytes);
// Bytes held by live device allocations.
std::size_t bytesInUse();
// Bytes copied from the device to the host since the program started.
std::size_t bytesCopiedToHost();
// Size of the device memory. Unlimited unless the environment variable
// VFI_DEVICE_MEMORY gives a number of bytes or this function sets it.
void setMemoryCapacity(std::size_t bytes);

// --- workers -------------------------------------------------------------
inline constexpr int maxWorkers = 1024;
// Workers for the following operations, the calling thread included;
// n is taken into 1 .. maxWorkers.
void setWorkers(int n);
int workers();  // worker threads the next launch will use
// Null, or why fewer worker threads could be started than were asked for
// (the system refused one): the pool then runs on the calling thread alone,
// and a solve is to fail with this message rather than run on fewer.
const char* workersProblem();
int usableCores();  // cores this process may run on (its affinity mask), at most maxWorkers

// --- kernels -------------------------------------------------------------
struct Dim3 {
    unsigned x = 1, y = 1, z = 1;
};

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
// one thread per call. Not for kernels with barriers.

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

// Time in kernel launches since the program started: wall-clock seconds
// from the start of each launch to its end, and worker seconds spent running
// blocks, summed over the workers. working / (wall * workers) tells how busy
// the workers were during launches.
struct LaunchTimes {
    double wall = 0.0;
    double working = 0.0;
};
LaunchTimes launchTimes();

// Runs body(args) for every thread of the grid (see launch below).
Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args);

namespace detail {
template <class T>
bool isDeviceArgument(const T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr || isDeviceRange(value, 0);
    else
        return true;
}

template <class... Params>
struct Launch {
    void (*kernel)(Params...);
    std::tuple<Params...> args;
    static void run(const void* self)
    {
        const Launch& launch = *static_cast<const Launch*>(self);
        std::apply(launch.kernel, launch.args);
    }
    bool argumentsOnDevice() const
    {
        return std::apply([](const Params&... p) { return (isDeviceArgument(p) && ...); }, args);
    }
};
}  // namespace detail

// Launches kernel over grid blocks of block threads. The arguments are
// converted to the kernel's parameter types and copied, as a GPU launch
// does; every pointer among them must be null or point into a live device
// allocation.
template <class... Params, class... Args>
Status launch(void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "kernel argument count");
    detail::Launch<Params...> launch{kernel, std::tuple<Params...>(std::forward<Args>(args)...)};
    if (!launch.argumentsOnDevice())
        return Status::invalidDevicePointer;
    return runGrid(grid, block, &detail::Launch<Params...>::run, &launch);
}

// --- a launch and the change it makes -----------------------------------
// The vectors of launchThenLargestChange: n elements of unit stride, x
// written by the launch, block b (counted x fastest) writing x's elements
// b*unit .. (b+1)*unit - 1 and no other element of x or y.
struct Change {
    int n;
    int unit;
    double a;
    const double* x;
    double* y;
    bool keepY = false;  // y is not written at all (others read it meanwhile)
};

namespace detail {
Status runGridThenLargestChange(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args,
                                const Change& change, int* position, const char** failedOperation);
}  // namespace detail

// launch(kernel, grid, block, args...), then what daxpy(n, a, x, 1, y, 1)
// and idamax(n, y, 1, position) would give, in one pass of the workers:
// each block's elements are searched right after the block ran, by its
// worker, while they are in its core's cache. Of y only the element at
// *position is written, with its y + a*x, unless change.keepY; the others
// keep their values (the caller reads back that one, and its next launch
// writes the rest anew).
// n must be the number of blocks times unit. Counts as one call of launch,
// daxpy and idamax; on failure *failedOperation is "launch", "daxpy" or
// "idamax", and y is left as it was.
template <class... Params, class... Args>
Status launchThenLargestChange(const Change& change, int* position, const char** failedOperation,
                               void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "kernel argument count");
    *position = 0;
    *failedOperation = nullptr;
    detail::Launch<Params...> launch{kernel, std::tuple<Params...>(std::forward<Args>(args)...)};
    if (!launch.argumentsOnDevice()) {
        *failedOperation = "launch";
        return Status::invalidDevicePointer;
    }
    return detail::runGridThenLargestChange(grid, block, &detail::Launch<Params...>::run, &launch, change, position,
                                            failedOperation);
}

}  // namespace devicelayer
