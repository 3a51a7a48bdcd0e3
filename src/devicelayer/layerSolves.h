#pragma once
// Solves issued from several host threads at once, each with the layer's
// state a solve needs of its own.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif

namespace devicelayer {

namespace detail {
struct SolveState;
}

// While a SolveScope lives on a thread, the operations that thread issues
// belong to one solve: the device memory it allocates is registered apart
// (only this thread's operations see it, and what is still live when the
// scope ends is released then), and VFI_DEVICE_FAULT counts its calls from 1,
// as in a process that runs this solve alone. The device's capacity is the
// same for every solve.
//
// With ownWorker, every operation also runs on the calling thread alone, as
// on a pool of one worker, in issue order, touching no state that other
// threads' operations touch: solves on other threads run at the same time.
// Without it, operations run on the pool, which one thread uses at a time.
//
// Scopes nest: the inner one holds until it ends.
class SolveScope {
public:
    explicit SolveScope(bool ownWorker);
    ~SolveScope();
    SolveScope(const SolveScope&) = delete;
    SolveScope& operator=(const SolveScope&) = delete;

private:
    detail::SolveState* state_;
    detail::SolveState* outer_;
};

}  // namespace devicelayer
