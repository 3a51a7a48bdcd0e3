/*
 * Picks the solver by its name and reports failure as false with a message in error; the device
 * branch calls vfiGPU only when VFI_HAVE_DEVICE is defined.
 */
#include "host.h"
#include "solution.h"
#ifdef VFI_HAVE_DEVICE
#include "vfiGPU.h"
#endif

bool runSolver(const std::string& solver, double* V, double* G, SolveInfo& info,
               std::string& error) {
    if (solver == "host") {
        // No status is checked here, so the host path always reports success.
        vfiCPU(V, G, &info);
        return true;
    }
    if (solver == "device") {
#ifdef VFI_HAVE_DEVICE
        if (vfiGPU(V, G, &info) != 0) {
            error = "the device solver failed";  // the failed operation is reported already
            return false;
        }
        return true;
#else
        error = "this build has no device solver";
        return false;
#endif
    }
    error = "unknown solver '" + solver + "'";
    return false;
}
