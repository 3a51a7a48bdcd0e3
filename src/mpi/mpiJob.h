#pragma once
// The device solve as one job of several processes (MPI ranks, started by
// mpirun, or one process on its own): the job's start and end, the device
// each rank takes, and the partition of the states its solve steps.
#include <string>
#include <vector>

#include "blockPartition.h"

namespace mpijob {

// Starts the job once (MPI_Init_thread), to be finished at exit.
void start();
// Whether start has run (and the job not yet finished).
bool started();
int rank();
int ranks();
// This rank's place among the job's ranks on its node.
int nodeRank();

// Every rank gets rank 0's bytes (a trivially copyable value) or text.
void broadcast(void* bytes, int count);
void broadcast(std::string& text);
// Rank 0's value of a flag, on every rank; every rank calls it alike.
bool rankZeroSays(bool value);

// Reports "vfi-solution: rank r of R: <what>; ending the job" on stderr and
// ends every rank of the job with a non-zero status.
[[noreturn]] void end(const std::string& what);

// The device this rank solves on: on a GPU the one of its place on the
// node; on the device layer VFI_DEVICE_WORKERS workers, by default the
// cores of its affinity mask divided by the ranks of its node with the same
// mask. Every rank calls it alike.
void takeDevice();
// Every rank's device workers, in rank order (0 for a GPU).
std::vector<int> workersOfRanks();

// This rank's share of `blocks` blocks of `statesPerBlock` states each,
// with the job's messaging for it; valid while the job runs, or until the
// next call, which every rank makes alike. Needs 1 <= ranks() <= blocks.
// The ranks of a node that follow one another in rank order share memory.
const BlockPartition& partition(int blocks, int statesPerBlock);
// Every rank's wall-clock seconds in the messages of its steps so far (the
// change agreed, the values exchanged, waiting for the others included), in
// rank order.
std::vector<double> messagingSecondsOfRanks();

}  // namespace mpijob
