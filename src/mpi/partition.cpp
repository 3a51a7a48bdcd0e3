// This rank's share of the states, and the messages of a split step: the
// agreed change, the exchange of the values and the gathered policy.
#include <mpi.h>

#include <chrono>
#include <string>
#include <vector>

#include "mpiJob.h"
#include "partitionRules.h"

#if defined(VFI_CUDA)
#include <cuda_runtime.h>
#endif

namespace mpijob {

namespace {

// Every rank's range in states, for the collective operations.
struct Ranges {
    std::vector<int> counts;
    std::vector<int> displacements;
#if defined(VFI_CUDA)
    // The values pass through the host: the job's messaging is not assumed
    // to read device memory.
    std::vector<double> staging;
#endif
};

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

[[maybe_unused]] const Ranges& rangesOf(const BlockPartition& p) { return *static_cast<const Ranges*>(p.job); }

double agreeOnChange(const BlockPartition& p, double change, long long state)
{
    const MessagingTimer timer;
    const double own[2] = {change, static_cast<double>(state)};  // state indices are exact in a double
    std::vector<double> all(2 * static_cast<size_t>(p.ranks));
    MPI_Allgather(own, 2, MPI_DOUBLE, all.data(), 2, MPI_DOUBLE, MPI_COMM_WORLD);
    std::vector<partition::Largest> ofRank(static_cast<size_t>(p.ranks));
    for (int r = 0; r < p.ranks; ++r)
        ofRank[r] = partition::Largest{all[2 * r], static_cast<long long>(all[2 * r + 1])};
    const partition::Largest best = partition::combineLargest(ofRank.data(), p.ranks);
    if (best.state < 0)
        end("no element of the change of the value function to choose");  // not even the first state's
    return best.change;
}

#if defined(VFI_CUDA)

void checkCuda(cudaError_t status, const char* what)
{
    if (status != cudaSuccess)
        end(std::string("cudaMemcpy failed for ") + what + ": " + cudaGetErrorString(status));
}

void exchangeValues(const BlockPartition& p, double* V)
{
    const MessagingTimer timer;
    Ranges& r = *static_cast<Ranges*>(p.job);
    const int own = r.displacements[p.rank];
    double* const host = r.staging.data();
    checkCuda(cudaMemcpy(host + own, V + own, sizeof(double) * r.counts[p.rank], cudaMemcpyDeviceToHost),
              "the values of this rank's states");
    MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, host, r.counts.data(), r.displacements.data(), MPI_DOUBLE,
                   MPI_COMM_WORLD);
    checkCuda(cudaMemcpy(V, host, sizeof(double) * r.staging.size(), cudaMemcpyHostToDevice),
              "the values of every state");
}

void gatherPolicy(const BlockPartition& p, double* hostG, const double* G)
{
    Ranges& r = *static_cast<Ranges*>(p.job);
    const int own = r.displacements[p.rank];
    double* const host = r.staging.data();
    checkCuda(cudaMemcpy(host + own, G + own, sizeof(double) * r.counts[p.rank], cudaMemcpyDeviceToHost),
              "the policy of this rank's states");
    MPI_Gatherv(host + own, r.counts[p.rank], MPI_DOUBLE, hostG, r.counts.data(), r.displacements.data(), MPI_DOUBLE, 0,
                MPI_COMM_WORLD);
}

#else

// Device arrays of the layer are host memory: the values go straight into
// them, in place.
void exchangeValues(const BlockPartition& p, double* V)
{
    const MessagingTimer timer;
    const Ranges& r = rangesOf(p);
    MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, V, r.counts.data(), r.displacements.data(), MPI_DOUBLE,
                   MPI_COMM_WORLD);
}

void gatherPolicy(const BlockPartition& p, double* hostG, const double* G)
{
    const Ranges& r = rangesOf(p);
    const int own = r.displacements[p.rank];
    MPI_Gatherv(G + own, r.counts[p.rank], MPI_DOUBLE, hostG, r.counts.data(), r.displacements.data(), MPI_DOUBLE, 0,
                MPI_COMM_WORLD);
}

#endif

}  // namespace

std::vector<double> messagingSecondsOfRanks()
{
    std::vector<double> all(static_cast<size_t>(ranks()));
    MPI_Allgather(&messagingSeconds, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, MPI_COMM_WORLD);
    return all;
}

const BlockPartition& partition(int blocks, int statesPerBlock)
{
    static Ranges ranges;
    static BlockPartition p;
    p.rank = rank();
    p.ranks = ranks();
    ranges.counts.assign(static_cast<size_t>(p.ranks), 0);
    ranges.displacements.assign(static_cast<size_t>(p.ranks), 0);
    for (int r = 0; r < p.ranks; ++r) {
        const partition::BlockRange range = partition::blockRange(blocks, p.ranks, r);
        ranges.counts[r] = range.count * statesPerBlock;
        ranges.displacements[r] = range.first * statesPerBlock;
        if (r == p.rank) {
            p.firstBlock = range.first;
            p.blockCount = range.count;
        }
    }
#if defined(VFI_CUDA)
    ranges.staging.assign(static_cast<size_t>(blocks) * statesPerBlock, 0.0);
#endif
    p.agreeOnChange = agreeOnChange;
    p.exchangeValues = exchangeValues;
    p.gatherPolicy = gatherPolicy;
    p.job = &ranges;
    return p;
}

}  // namespace mpijob
