// The device each rank of the job solves on.
#include <mpi.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "mpiJob.h"

#if defined(VFI_CUDA)
#include <cuda_runtime.h>
#else
#include "devicelayer.h"
#endif

namespace mpijob {

#if defined(VFI_CUDA)

// Ranks on one node take its GPUs in turn.
void takeDevice()
{
    int devices = 0;
    if (cudaGetDeviceCount(&devices) != cudaSuccess || devices < 1)
        return;  // the solve's first device operation reports it
    if (cudaSetDevice(nodeRank() % devices) != cudaSuccess)
        end("cudaSetDevice failed for GPU " + std::to_string(nodeRank() % devices));
}

std::vector<int> workersOfRanks() { return std::vector<int>(static_cast<size_t>(ranks()), 0); }

#else

// A rank runs on the cores of its affinity mask (the job's cpuset under a
// scheduler, or the cores mpirun bound it to), shared out equally among the
// ranks of its node with the same mask: every rank of a job started with
// --bind-to none inside a cpuset shares that set, while a rank bound to cores
// of its own keeps them all.
void takeDevice()
{
    cpu_set_t own;
    CPU_ZERO(&own);
    const bool known = sched_getaffinity(0, sizeof own, &own) == 0;
    // Every rank takes part, whatever its environment says.
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int nodeSize = 1;
    MPI_Comm_size(node, &nodeSize);
    std::vector<cpu_set_t> masks(static_cast<size_t>(nodeSize));
    MPI_Allgather(&own, sizeof own, MPI_BYTE, masks.data(), sizeof own, MPI_BYTE, node);
    MPI_Comm_free(&node);

    const char* set = std::getenv("VFI_DEVICE_WORKERS");
    if (set != nullptr && set[0] != '\0')
        return;  // the layer takes it, or reports why not
    const int sharing = static_cast<int>(
        std::count_if(masks.begin(), masks.end(), [&](const cpu_set_t& m) { return CPU_EQUAL(&m, &own); }));
    const int cores = known ? CPU_COUNT(&own) : devicelayer::usableCores();
    devicelayer::setWorkers(std::max(1, cores / std::max(1, sharing)));
}

std::vector<int> workersOfRanks()
{
    const int own = devicelayer::workers();
    std::vector<int> all(static_cast<size_t>(ranks()));
    MPI_Allgather(&own, 1, MPI_INT, all.data(), 1, MPI_INT, MPI_COMM_WORLD);
    return all;
}

#endif

}  // namespace mpijob
