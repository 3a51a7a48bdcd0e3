#pragma once
// What only the tests of the job's messaging use. Product code does not
// include this header.
#include "mpiJob.h"

namespace mpijob {

// partition, with the groups of ranks that share memory kept to
// groupRanksAtMost ranks (> 0; 0: the node's), as if the node ended there:
// for tests of the messages between nodes on one machine.
const BlockPartition& partition(int blocks, int statesPerBlock, int groupRanksAtMost);

}  // namespace mpijob
