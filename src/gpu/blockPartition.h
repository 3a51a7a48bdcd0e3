#pragma once
// A device solve split across the processes (ranks) of a job: each rank
// steps its own contiguous range of whole blocks of the state grid, and the
// ranks agree on each step's change and exchange the values of the step, so
// that every rank holds all of them for the next. The GPU solver takes one
// through its request; the job's messaging lies behind the three operations.

struct BlockPartition {
    int rank = 0;
    int ranks = 1;
    int firstBlock = 0;  // this rank's blocks: firstBlock .. firstBlock + blockCount - 1
    int blockCount = 0;

    // The step's change over all states, the same on every rank, from this
    // rank's: the element of largest magnitude of V0 - V over its states
    // (the first of equal ones) and its state index, or index -1 when it
    // has none (all its elements NaN). A NaN element counts only as the very
    // first state's, as in one scan of the whole array.
    double (*agreeOnChange)(const BlockPartition& partition, double change, long long state) = nullptr;
    // After a step into V (a device state array): every rank's range of V
    // from the rank that stepped it.
    void (*exchangeValues)(const BlockPartition& partition, double* V) = nullptr;
    // At the end: the policy of every range from the device array G into
    // the host state array G on rank 0 (other ranks' hostG is not written).
    void (*gatherPolicy)(const BlockPartition& partition, double* hostG, const double* G) = nullptr;
    void* job = nullptr;  // what the three operations keep
};
