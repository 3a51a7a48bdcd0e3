// The device each rank of the job solves on.
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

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

// The ranks of a node share its cores; a rank bound to fewer cores (as
// mpirun binds each of one or two ranks to one core unless told
// --bind-to none) keeps to them.
void takeDevice()
{
    const char* set = std::getenv("VFI_DEVICE_WORKERS");
    if (set != nullptr && set[0] != '\0')
        return;  // the layer takes it, or reports why not
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int cores = online > 0 ? static_cast<int>(online) : 1;
    const int share = std::max(1, cores / nodeRanks());
    devicelayer::setWorkers(std::min(share, devicelayer::usableCores()));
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
