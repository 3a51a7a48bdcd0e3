#pragma once
// A device solve split across the processes (ranks) of a job: each rank
// steps its own contiguous range of whole blocks of the state grid, and the
// ranks agree on each step's change and exchange the values of the step, so
// that every rank holds all of them for the next. The GPU solver takes one
// through its request; the job's messaging implements the three operations.

class BlockPartition {
public:
    virtual ~BlockPartition() = default;

    int rank = 0;
    int ranks = 1;
    int firstBlock = 0;  // this rank's blocks: firstBlock .. firstBlock + blockCount - 1
    int blockCount = 0;

    // The two value arrays of every state in memory the ranks of a node
    // share, where the job offers them (on the device layer): each rank
    // steps its range of one straight into the array the others read next.
    // Null otherwise; the solve then keeps its own.
    double* sharedValues[2] = {nullptr, nullptr};
    // With shared values: whether this rank writes the initial value
    // function into the first (one rank of each node does), and the wait,
    // on every rank, until it has.
    bool setsUpSharedValues = true;
    virtual void awaitSharedValues() const = 0;

    // After a step into V (a device state array), in one round of messages:
    // every rank's range of V from the rank that stepped it, and the step's
    // change over all states, returned, the same on every rank. `change` is
    // this rank's: the element of largest magnitude of V0 - V over its
    // states (the first of equal ones), at state index `state`, or index -1
    // when it has none (all its elements NaN). A NaN element counts only as
    // the very first state's, as in one scan of the whole array.
    virtual double exchange(double* V, double change, long long state) const = 0;
    // At the end: the policy of every range from the device array G into
    // the host state array G on rank 0 (other ranks' hostG is not written).
    virtual void gatherPolicy(double* hostG, const double* G) const = 0;
};
