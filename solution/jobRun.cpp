// vfi-solution as one job of MPI ranks: the device solve split across the
// ranks, rank 0 left to report and write. Started without mpirun it is a
// job of one rank.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"
#include "mpiJob.h"
#include "solution.h"
#include "vfiGPU.h"

namespace {

std::vector<int> workersPerRank;
std::vector<double> messagingSeconds;

// A refusal every rank reaches alike: rank 0 says why (for the job, naming
// no rank), every rank ends.
[[noreturn]] void refuse(const std::string& why)
{
    if (mpijob::rank() == 0)
        std::fprintf(stderr, "vfi-solution: %s\n", why.c_str());
    std::exit(1);
}

// The chosen settings as rank 0 holds them, on every rank: the values and
// their origins as bytes, the texts they were given in one after another.
void shareSettings(ChosenSettings& chosen)
{
    mpijob::broadcast(&chosen.values, sizeof chosen.values);
    mpijob::broadcast(chosen.origin.data(), sizeof chosen.origin);
    mpijob::broadcast(&chosen.tolGiven, sizeof chosen.tolGiven);
    for (std::string& text : chosen.text)
        mpijob::broadcast(text);
}

}  // namespace

bool chooseJobSettings(const SolutionOptions& options, ChosenSettings& chosen, std::string& error)
{
    mpijob::start();
    const bool root = mpijob::rank() == 0;
    // A --settings file need be readable on rank 0 only.
    if (!mpijob::rankZeroSays(!root || readSettingsChoices(options, chosen, error))) {
        if (!root)
            error.clear();
        return false;
    }
    shareSettings(chosen);
    if (checkSettings(chosen, error))
        return true;
    if (!root)
        error.clear();  // rank 0 says why
    return false;
}

bool runSolver(Solver solver, const Settings& settings, double* V, double* G, const SolveRequest& request,
               SolveResult& result, std::string& error)
{
    const int nk = settings.nk, nz = settings.nz, block_size = settings.block_size;
    mpijob::start();
    const int ranks = mpijob::ranks();
    if (solver == Solver::host) {
        if (ranks > 1)
            refuse("the host solver runs as one process: start it without mpirun (or with -n 1)");
        vfiCPU(V, G, settings, &request, &result);
        return true;
    }

    const int blocks = nk / block_size;
    if (ranks > blocks)
        refuse(std::to_string(ranks) + " ranks cannot share the " + std::to_string(blocks) +
               " blocks of the state grid (nk " + std::to_string(nk) + ", block_size " + std::to_string(block_size) +
               "): start at most " + std::to_string(blocks));
    if (settings.device_search != DeviceSearch::full)
        refuse(std::string("the device solve split across ranks searches every bracket in full; the "
                           "device_search is ") +
               nameOf(settings.device_search) + ": choose --set device_search=full");
    mpijob::takeDevice();
    SolveRequest own = request;
    own.partition = &mpijob::partition(blocks, block_size * nz);
    if (mpijob::rank() != 0)
        own.onStep = nullptr;  // rank 0 shows the progress
    if (vfiGPU(V, G, settings, &own, &result) != 0) {
        if (ranks == 1) {
            error = "the device solver failed";  // the failed operation is reported already
            return false;
        }
        mpijob::end("the device solve failed (the failed operation is reported above)");
    }
    workersPerRank = mpijob::workersOfRanks();
    messagingSeconds = mpijob::messagingSecondsOfRanks();
    if (mpijob::rank() != 0)
        std::exit(0);  // rank 0 reports and writes
    // mpirun follows the SIGTERM it forwards with SIGKILL a moment later: a
    // write that waited for its end would leave its temporaries.
    abandonWritesOnInterrupt(messageName());
    return true;
}

bool checkOnWritingProcess(const std::function<bool(std::string& error)>& check, std::string& error)
{
    mpijob::start();
    const bool ok = mpijob::rankZeroSays(mpijob::rank() != 0 || check(error));
    if (!ok && mpijob::rank() != 0)
        std::exit(1);  // rank 0 says why
    return ok;
}

std::string messageName()
{
    if (!mpijob::started())
        return "vfi-solution";
    return "vfi-solution: rank " + std::to_string(mpijob::rank()) + " of " + std::to_string(mpijob::ranks());
}

int failBeforeSolve(const std::string& message)
{
    if (mpijob::started() && mpijob::ranks() > 1)
        mpijob::end(message);
    std::fprintf(stderr, "%s: %s\n", messageName().c_str(), message.c_str());
    return 1;
}

void recordJob(RunRecord& run)
{
    run.ranks = mpijob::ranks();
    run.workersPerRank = workersPerRank;
    run.messagingSecondsPerRank = messagingSeconds;
}

bool sweepRunsHere(std::string& error)
{
    mpijob::start();
    if (mpijob::ranks() == 1)
        return true;
    if (mpijob::rank() == 0)
        error = "--sweep runs its solves in one process, not split across " + std::to_string(mpijob::ranks()) +
                " ranks: start it without mpirun (or with -n 1)";
    return false;
}
