// This rank's share of the states, and the messages of a split step: the
// values exchanged with the change agreed in one round, and the gathered
// policy. The ranks of a node that follow one another in rank order form a
// group sharing one window of memory: on the device layer the value arrays
// themselves, so that a step's exchange within the group is one barrier; on
// a GPU the host arrays the values pass through. Only the first rank of each
// group (its leader) sends messages to the other groups.
#include <mpi.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "mpiJob.h"
#include "mpiTestHooks.h"
#include "partitionRules.h"

#if defined(VFI_CUDA)
#include <cuda_runtime.h>
#endif

namespace mpijob {

namespace {

// Wall-clock seconds this rank spent in the messages of the steps: the
// agreement on the change and the exchange of values, waiting for the
// other ranks included.
double messagingSeconds = 0.0;

struct MessagingTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~MessagingTimer()
    {
        messagingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

struct Job {
    MPI_Comm group = MPI_COMM_NULL;    // consecutive ranks on one node
    MPI_Comm leaders = MPI_COMM_NULL;  // every group's first rank; null on the others
    int groupRank = 0;
    int groupRanks = 1;
    int groups = 1;
    MPI_Win window = MPI_WIN_NULL;
    // In the window, per step parity: each group rank's largest change, then
    // the job's, which a leader writes for its group.
    partition::Largest* changes = nullptr;
    // In the window: the value arrays (device layer), or the two host arrays
    // the values pass through, one per step parity (GPU).
    double* values[2] = {nullptr, nullptr};
    std::vector<int> counts, displacements;            // every rank's range, in states
    std::vector<int> groupCounts, groupDisplacements;  // every group's range, in states
    std::vector<partition::Largest> ofGroups;
    long long steps = 0;
};

Job job;

partition::Largest* changesOf(Job& j, long long step) { return j.changes + (step & 1) * (j.groupRanks + 1); }

// The group's writes to the window before it are seen by every rank of the
// group after it.
void groupBarrier(const Job& j)
{
    if (j.groupRanks == 1)
        return;
    MPI_Win_sync(j.window);
    MPI_Barrier(j.group);
    MPI_Win_sync(j.window);
}

// The job's largest change and, between the groups, their ranges of
// `values`, from this rank's own change written into its slot.
partition::Largest agree(Job& j, partition::Largest* changes, double* values)
{
    groupBarrier(j);
    if (j.groups == 1)
        return partition::combineLargest(changes, j.groupRanks);
    if (j.groupRank == 0) {
        const partition::Largest ofGroup = partition::combineLargest(changes, j.groupRanks);
        MPI_Request requests[2];
        MPI_Iallgather(&ofGroup, sizeof ofGroup, MPI_BYTE, j.ofGroups.data(), sizeof ofGroup, MPI_BYTE, j.leaders,
                       &requests[0]);
        MPI_Iallgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, values, j.groupCounts.data(), j.groupDisplacements.data(),
                        MPI_DOUBLE, j.leaders, &requests[1]);
        MPI_Waitall(2, requests, MPI_STATUSES_IGNORE);
        changes[j.groupRanks] = partition::combineLargest(j.ofGroups.data(), j.groups);
    }
    groupBarrier(j);
    return changes[j.groupRanks];
}

#if defined(VFI_CUDA)

void checkCuda(cudaError_t status, const char* what)
{
    if (status != cudaSuccess)
        end(std::string("cudaMemcpy failed for ") + what + ": " + cudaGetErrorString(status));
}

// The values pass through the host: the job's messaging is not assumed to
// read device memory.
double exchange(const BlockPartition& p, double* V, double change, long long state)
{
    const MessagingTimer timer;
    Job& j = job;
    const long long step = j.steps++;
    partition::Largest* const changes = changesOf(j, step);
    double* const host = j.values[step & 1];
    const int own = j.displacements[p.rank];
    checkCuda(cudaMemcpy(host + own, V + own, sizeof(double) * j.counts[p.rank], cudaMemcpyDeviceToHost),
              "the values of this rank's states");
    changes[j.groupRank] = partition::Largest{change, state};
    const partition::Largest best = agree(j, changes, host);
    const int all = j.displacements.back() + j.counts.back();
    checkCuda(cudaMemcpy(V, host, sizeof(double) * all, cudaMemcpyHostToDevice), "the values of every state");
    if (best.state < 0)
        end("no element of the change of the value function to choose");  // not even the first state's
    return best.change;
}

void gatherPolicy(const BlockPartition& p, double* hostG, const double* G)
{
    const Job& j = job;
    const int own = j.displacements[p.rank];
    std::vector<double> host(static_cast<size_t>(j.counts[p.rank]));
    checkCuda(cudaMemcpy(host.data(), G + own, sizeof(double) * host.size(), cudaMemcpyDeviceToHost),
              "the policy of this rank's states");
    MPI_Gatherv(host.data(), j.counts[p.rank], MPI_DOUBLE, hostG, j.counts.data(), j.displacements.data(), MPI_DOUBLE,
                0, MPI_COMM_WORLD);
}

#else

// V is one of the shared value arrays: this rank's range is in it already.
double exchange(const BlockPartition&, double* V, double change, long long state)
{
    const MessagingTimer timer;
    Job& j = job;
    partition::Largest* const changes = changesOf(j, j.steps++);
    changes[j.groupRank] = partition::Largest{change, state};
    const partition::Largest best = agree(j, changes, V);
    if (best.state < 0)
        end("no element of the change of the value function to choose");  // not even the first state's
    return best.change;
}

void gatherPolicy(const BlockPartition& p, double* hostG, const double* G)
{
    const Job& j = job;
    const int own = j.displacements[p.rank];
    MPI_Gatherv(G + own, j.counts[p.rank], MPI_DOUBLE, hostG, j.counts.data(), j.displacements.data(), MPI_DOUBLE, 0,
                MPI_COMM_WORLD);
}

#endif

void release()
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (finalized)
        return;
    if (job.window != MPI_WIN_NULL) {
        MPI_Win_unlock_all(job.window);
        MPI_Win_free(&job.window);
    }
    if (job.leaders != MPI_COMM_NULL)
        MPI_Comm_free(&job.leaders);
    if (job.group != MPI_COMM_NULL)
        MPI_Comm_free(&job.group);
}

// The group of this rank: the ranks of its node that follow one another in
// rank order, at most groupRanksAtMost of them (0: no limit).
MPI_Comm groupOfRank(int groupRanksAtMost)
{
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int nodeLeader = rank();
    MPI_Bcast(&nodeLeader, 1, MPI_INT, 0, node);
    std::vector<int> leaderOf(static_cast<size_t>(ranks()));
    MPI_Allgather(&nodeLeader, 1, MPI_INT, leaderOf.data(), 1, MPI_INT, MPI_COMM_WORLD);
    int first = rank();
    while (first > 0 && leaderOf[first - 1] == nodeLeader)
        --first;
    const int color = groupRanksAtMost > 0 ? first + (rank() - first) / groupRanksAtMost * groupRanksAtMost : first;
    MPI_Comm group;
    MPI_Comm_split(node, color, rank(), &group);
    MPI_Comm_free(&node);
    return group;
}

// The split solve's operations, by this job's messaging.
struct JobPartition final : BlockPartition {
    void awaitSharedValues() const override { groupBarrier(job); }
    double exchange(double* V, double change, long long state) const override
    {
        return mpijob::exchange(*this, V, change, state);
    }
    void gatherPolicy(double* hostG, const double* G) const override { mpijob::gatherPolicy(*this, hostG, G); }
};

}  // namespace

std::vector<double> messagingSecondsOfRanks()
{
    std::vector<double> all(static_cast<size_t>(ranks()));
    MPI_Allgather(&messagingSeconds, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, MPI_COMM_WORLD);
    return all;
}

const BlockPartition& partition(int blocks, int statesPerBlock) { return partition(blocks, statesPerBlock, 0); }

const BlockPartition& partition(int blocks, int statesPerBlock, int groupRanksAtMost)
{
    static JobPartition p;
    static const bool releasedAtExit = [] { return std::atexit(release) == 0; }();  // before MPI_Finalize
    (void)releasedAtExit;
    release();
    job = Job{};
    p = JobPartition{};
    p.rank = rank();
    p.ranks = ranks();
    job.counts.assign(static_cast<size_t>(p.ranks), 0);
    job.displacements.assign(static_cast<size_t>(p.ranks), 0);
    for (int r = 0; r < p.ranks; ++r) {
        const partition::BlockRange range = partition::blockRange(blocks, p.ranks, r);
        job.counts[r] = range.count * statesPerBlock;
        job.displacements[r] = range.first * statesPerBlock;
        if (r == p.rank) {
            p.firstBlock = range.first;
            p.blockCount = range.count;
        }
    }

    job.group = groupOfRank(groupRanksAtMost);
    MPI_Comm_rank(job.group, &job.groupRank);
    MPI_Comm_size(job.group, &job.groupRanks);
    MPI_Comm_split(MPI_COMM_WORLD, job.groupRank == 0 ? 0 : MPI_UNDEFINED, p.rank, &job.leaders);
    int ownGroup[2] = {job.displacements[p.rank], job.counts[p.rank]};  // the leader's first, then the sum
    MPI_Reduce(job.groupRank == 0 ? MPI_IN_PLACE : &ownGroup[1], &ownGroup[1], 1, MPI_INT, MPI_SUM, 0, job.group);
    if (job.leaders != MPI_COMM_NULL) {
        MPI_Comm_size(job.leaders, &job.groups);
        std::vector<int> all(2 * static_cast<size_t>(job.groups));
        MPI_Allgather(ownGroup, 2, MPI_INT, all.data(), 2, MPI_INT, job.leaders);
        for (int g = 0; g < job.groups; ++g) {
            job.groupDisplacements.push_back(all[2 * g]);
            job.groupCounts.push_back(all[2 * g + 1]);
        }
        job.ofGroups.resize(static_cast<size_t>(job.groups));
    }
    MPI_Bcast(&job.groups, 1, MPI_INT, 0, job.group);

    // The window, allocated by the group's first rank: the changes, then the two arrays.
    const std::size_t states = static_cast<std::size_t>(blocks) * statesPerBlock;
    const std::size_t changeBytes = (2 * (job.groupRanks + 1) * sizeof(partition::Largest) + 255) / 256 * 256;
    const std::size_t bytes = changeBytes + 2 * states * sizeof(double);
    MPI_Comm_set_errhandler(job.group, MPI_ERRORS_RETURN);
    void* base = nullptr;
    if (MPI_Win_allocate_shared(static_cast<MPI_Aint>(job.groupRank == 0 ? bytes : 0), 1, MPI_INFO_NULL, job.group,
                                &base, &job.window) != MPI_SUCCESS)
        end("the " + std::to_string(bytes) + " bytes of memory the ranks of the node share could not be allocated");
    MPI_Aint size = 0;
    int unit = 0;
    MPI_Win_shared_query(job.window, 0, &size, &unit, &base);
    MPI_Win_lock_all(MPI_MODE_NOCHECK, job.window);
    auto* const start = static_cast<char*>(base);
    job.changes = reinterpret_cast<partition::Largest*>(start);
    job.values[0] = reinterpret_cast<double*>(start + changeBytes);
    job.values[1] = job.values[0] + states;

#if !defined(VFI_CUDA)
    p.sharedValues[0] = job.values[0];
    p.sharedValues[1] = job.values[1];
#endif
    p.setsUpSharedValues = job.groupRank == 0;
    return p;
}

}  // namespace mpijob
