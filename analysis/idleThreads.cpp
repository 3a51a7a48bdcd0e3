// How the analysis's idle OpenMP threads wait.
#include <unistd.h>

#include <cstdlib>

#include "analysis.h"

// The runtime reads the policy once, as it loads, before main: so the
// program sets it and starts itself again. Where that fails it runs on as
// it is, only slower on a loaded machine.
void waitPassivelyUnlessChosen(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr)
        return;
    if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    unsetenv("OMP_WAIT_POLICY");
}
