// Which steps re-use the stored policy. vfStep is wrapped at link time to
// record the flag of every call the solver makes.
#include <gtest/gtest.h>

#include <vector>

#include "globalvars.h"
#include "host.h"

namespace {
// Never cleared, so the size check in the test holds only for a single solve per process.
std::vector<bool> flags;
}

#define STEP_PARAMS                                                                            \
    int &imin, int &imax, int &nc, int &ilo, int &ihi, int &imid, int &imid1, double &vc,        \
        double &vmax, int &icmax, double &vlo, double &vhi, double &vtop, int &i, int &j, int &ic, \
        double &w, const bool &howard, const double *K, const double *Z, const double *P,        \
        double *EV, const double *V0, double *V, double *G
#define STEP_ARGS \
    imin, imax, nc, ilo, ihi, imid, imid1, vc, vmax, icmax, vlo, vhi, vtop, i, j, ic, w, howard, K, Z, P, EV, V0, V, G

// The names carry vfStep's mangled symbol, and extern "C" stops them being mangled again. The
// linker matches that exact text, so changing vfStep's parameter types means changing the names
// too.
extern "C" void __real__Z6vfStepRiS_S_S_S_S_S_RdS0_S_S0_S0_S0_S_S_S_S0_RKbPKdS4_S4_PdS4_S5_S5_(STEP_PARAMS);
extern "C" void __wrap__Z6vfStepRiS_S_S_S_S_S_RdS0_S_S0_S0_S0_S_S_S_S0_RKbPKdS4_S4_PdS4_S5_S5_(STEP_PARAMS) {
    // This howard is the step's bool parameter, which hides the global interval: true means the
    // stored policy is re-used.
    flags.push_back(howard);
    __real__Z6vfStepRiS_S_S_S_S_S_RdS0_S_S0_S0_S0_S_S_S_S0_RKbPKdS4_S4_PdS4_S5_S5_(STEP_ARGS);
}

namespace {

TEST(VfiCPU, PolicyEvaluationSchedule) {
    const int n = nk * nz;
    std::vector<double> V(n), G(n);
    SolveInfo info;
    vfiCPU(V.data(), G.data(), &info);
    // Were the wrapper not linked in, flags would stay empty and this would fail.
    ASSERT_EQ(static_cast<int>(flags.size()), info.steps);
    ASSERT_GE(info.steps, 12);
    // Steps 0, 1, 2 always maximise; then every howard-th step does.
    std::vector<bool> expected;
    if (howard == 3) {
        // Steps 3, 6 and 9 are multiples of 3 and maximise; 4, 5, 7, 8, 10 and 11 re-use the
        // policy.
        expected = {false, false, false, false, true, true, false, true, true, false, true, true};
    } else {
        ASSERT_EQ(howard, 1);
        // Every step is a multiple of 1, so none re-uses the policy.
        expected.assign(12, false);
    }
    for (int k = 0; k < 12; ++k) EXPECT_EQ(flags[k], expected[k]) << "step " << k;
}

}  // namespace
