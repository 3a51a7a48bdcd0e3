// The exchange of a split device solve on its own: MPI_Allgatherv of a
// state array (every rank sends its contiguous share to every other, in
// place), and the agreement on a step's change (MPI_Allgather of two doubles
// a rank), timed against the array's size; and what replaces both among the
// ranks of one node, which share the array: a barrier with the window's
// memory synchronised on either side. Run under mpirun; rank 0 prints
// CSV rows: ranks, bytes, median and fastest seconds of one call (the
// slowest rank's time of each call).
//   mpirun -n R bench_mpi_exchange [BYTES ...]
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int calls = 41;

struct Timing {
    double median;
    double fastest;
};

template <class Call>
Timing timeCalls(Call call)
{
    std::vector<double> slowest(calls);
    call();  // first touch and connection set-up
    for (int c = 0; c < calls; ++c) {
        MPI_Barrier(MPI_COMM_WORLD);
        const double start = MPI_Wtime();
        call();
        const double own = MPI_Wtime() - start;
        MPI_Allreduce(&own, &slowest[c], 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    }
    std::sort(slowest.begin(), slowest.end());
    return Timing{slowest[calls / 2], slowest[0]};
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    std::vector<long> sizes;
    for (int a = 1; a < argc; ++a)
        sizes.push_back(std::atol(argv[a]));
    if (sizes.empty())
        for (long bytes = 1 << 13; bytes <= 1 << 24; bytes *= 2)
            sizes.push_back(bytes);
    if (rank == 0)
        std::printf("operation,ranks,bytes,median_seconds,fastest_seconds\n");

    double own[2] = {1.0, 2.0};
    std::vector<double> all(2 * static_cast<size_t>(ranks));
    const Timing agree =
        timeCalls([&] { MPI_Allgather(own, 2, MPI_DOUBLE, all.data(), 2, MPI_DOUBLE, MPI_COMM_WORLD); });
    if (rank == 0)
        std::printf("agree,%d,%d,%.9g,%.9g\n", ranks, 16 * ranks, agree.median, agree.fastest);

    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int nodeRanks = 1;
    MPI_Comm_size(node, &nodeRanks);
    void* base = nullptr;
    MPI_Win window;
    MPI_Win_allocate_shared(static_cast<MPI_Aint>(16 * nodeRanks), 1, MPI_INFO_NULL, node, &base, &window);
    MPI_Win_lock_all(MPI_MODE_NOCHECK, window);
    const Timing barrier = timeCalls([&] {
        MPI_Win_sync(window);
        MPI_Barrier(node);
        MPI_Win_sync(window);
    });
    MPI_Win_unlock_all(window);
    MPI_Win_free(&window);
    MPI_Comm_free(&node);
    if (rank == 0)
        std::printf("node_barrier,%d,%d,%.9g,%.9g\n", nodeRanks, 16 * nodeRanks, barrier.median, barrier.fastest);

    for (const long bytes : sizes) {
        const int n = static_cast<int>(bytes / 8);
        std::vector<double> values(static_cast<size_t>(n), 1.0);
        std::vector<int> counts(ranks), displacements(ranks);
        for (int r = 0; r < ranks; ++r) {
            displacements[r] = static_cast<int>(static_cast<long>(n) * r / ranks);
            counts[r] = static_cast<int>(static_cast<long>(n) * (r + 1) / ranks) - displacements[r];
        }
        const Timing exchange = timeCalls([&] {
            MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, values.data(), counts.data(), displacements.data(),
                           MPI_DOUBLE, MPI_COMM_WORLD);
        });
        if (rank == 0)
            std::printf("exchange,%d,%ld,%.9g,%.9g\n", ranks, bytes, exchange.median, exchange.fastest);
    }
    MPI_Finalize();
    return 0;
}
