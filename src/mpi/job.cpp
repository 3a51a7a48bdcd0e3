// The job's start, its size and the end of every rank after a failure.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "mpiJob.h"

namespace mpijob {

namespace {

void finish()
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized)
        MPI_Finalize();
}

struct Node {
    int ranks = 1;
    int rank = 0;
};

Node node()
{
    static const Node n = [] {
        MPI_Comm shared;
        MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &shared);
        Node result;
        MPI_Comm_size(shared, &result.ranks);
        MPI_Comm_rank(shared, &result.rank);
        MPI_Comm_free(&shared);
        return result;
    }();
    return n;
}

}  // namespace

void start()
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized)
        return;
    // Only the thread that runs the solve calls MPI; the device layer's
    // workers never do.
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    std::atexit(finish);
}

bool started()
{
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    return initialized && !finalized;
}

bool rankZeroSays(bool value)
{
    int flag = value ? 1 : 0;
    MPI_Bcast(&flag, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return flag != 0;
}

int rank()
{
    int r = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    return r;
}

int ranks()
{
    int n = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &n);
    return n;
}

int nodeRank() { return node().rank; }

void broadcast(void* bytes, int count) { MPI_Bcast(bytes, count, MPI_BYTE, 0, MPI_COMM_WORLD); }

void broadcast(std::string& text)
{
    int size = static_cast<int>(text.size());
    broadcast(&size, sizeof size);
    text.resize(static_cast<std::size_t>(size));
    broadcast(text.data(), size);
}

void end(const std::string& what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfi-solution: rank %d of %d: %s; ending the job\n", rank(), ranks(), what.c_str());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);  // MPI_Abort does not return; should it, this rank still ends
}

}  // namespace mpijob
