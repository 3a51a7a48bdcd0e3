// The device solve split across the ranks of the job this test runs in
// (mpirun -n R, or one process on its own) against the same solve in one
// piece: the same values, policy, steps and change, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "globalvars.h"
#include "mpiTestHooks.h"
#include "vfiGPU.h"

namespace {

struct Solution {
    std::vector<double> V, G;
    SolveResult result;
};

Solution solve(const BlockPartition* partition)
{
    const int n = nk * nz;
    Solution s{std::vector<double>(n, -1.0), std::vector<double>(n, -1.0), {}};
    SolveRequest request;
    request.partition = partition;
    EXPECT_EQ(vfiGPU(s.V.data(), s.G.data(), &request, &s.result), 0);
    return s;
}

// The ranks of the machine share memory as one group; groups of one or two
// ranks exchange among themselves as groups on several nodes would.
TEST(PartitionedSolve, BitwiseTheSolveInOnePiece)
{
    mpijob::start();
    const int blocks = nk / block_size;
    ASSERT_LE(mpijob::ranks(), blocks);
    const Solution whole = solve(nullptr);
    const size_t bytes = whole.V.size() * sizeof(double);
    for (const int groupRanksAtMost : {0, 1, 2}) {
        SCOPED_TRACE("groups of at most " + std::to_string(groupRanksAtMost) + " ranks (0: the node's)");
        const Solution split = solve(&mpijob::partition(blocks, block_size * nz, groupRanksAtMost));
        EXPECT_EQ(split.result.steps, whole.result.steps);
        EXPECT_EQ(std::memcmp(&split.result.change, &whole.result.change, sizeof(double)), 0);
        EXPECT_EQ(split.result.converged, whole.result.converged);
        EXPECT_EQ(std::memcmp(split.V.data(), whole.V.data(), bytes), 0) << "values on rank " << mpijob::rank();
        if (mpijob::rank() == 0)
            EXPECT_EQ(std::memcmp(split.G.data(), whole.G.data(), bytes), 0) << "policy";
        else
            EXPECT_EQ(split.G, std::vector<double>(split.G.size(), -1.0)) << "only rank 0 receives the policy";
    }
}

}  // namespace
