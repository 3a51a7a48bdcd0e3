/*
 * Hands a solve to the host or the device solver, and answers the job questions for a program that
 * is one process: the check runs directly and a sweep is accepted.
 */
#include "host.h"
#include "solution.h"
#include "vfiGPU.h"

bool runSolver(Solver solver, const Settings& settings, double* V, double* G, const SolveRequest& request,
               SolveResult& result, std::string& error)
{
    if (solver == Solver::host) {
        vfiCPU(V, G, settings, &request, &result);
        return true;
    }
    if (vfiGPU(V, G, settings, &request, &result) != 0) {
        error = "the device solver failed";  // the failed operation is reported already
        return false;
    }
    return true;
}

// The && matters: checkSettings overwrites error even when it refuses nothing, so running it after
// a failed read would lose that message.
bool chooseJobSettings(const SolutionOptions& options, ChosenSettings& chosen, std::string& error)
{
    return readSettingsChoices(options, chosen, error) && checkSettings(chosen, error);
}

// One process: no job to record.
void recordJob(RunRecord&) {}

bool checkOnWritingProcess(const std::function<bool(std::string& error)>& check, std::string& error)
{
    return check(error);
}

std::string messageName() { return "vfi-solution"; }

int failBeforeSolve(const std::string& message)
{
    std::fprintf(stderr, "vfi-solution: %s\n", message.c_str());
    return 1;
}

bool sweepRunsHere(std::string&) { return true; }
