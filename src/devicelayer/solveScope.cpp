// Solve scopes: the calling thread's solve state from construction to destruction.
#include "devicelayer.h"
#include "solveState.h"

namespace devicelayer {

SolveScope::SolveScope(bool ownWorker) : state_(new detail::SolveState), outer_(detail::currentSolve)
{
    state_->ownWorker = ownWorker;
    detail::currentSolve = state_;
}

SolveScope::~SolveScope()
{
    detail::currentSolve = outer_;
    detail::releaseAllocations(*state_);
    detail::addLaunchTimes(*state_);
    delete state_;
}

}  // namespace devicelayer
