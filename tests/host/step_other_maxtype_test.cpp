// Built with a maxtype that is neither 'g' nor 'b'.
#include <gtest/gtest.h>

#include "step_fixture.h"

namespace {

TEST(VfStepOtherMaxtype, MaximisationWritesNothingEvaluationStillWorks)
{
    ASSERT_NE(maxtype, 'g');
    ASSERT_NE(maxtype, 'b');
    StepFixture f;
    f.step(false);
    for (int s = 0; s < nk * nz; ++s) {
        ASSERT_EQ(f.V[s], -12345.0) << s;
        ASSERT_EQ(f.G[s], -1.0) << s;
    }
    // Policy evaluation does not look at maxtype.
    for (int s = 0; s < nk * nz; ++s)
        f.G[s] = 0.0;
    f.step(true);
    for (int s = 0; s < nk * nz; ++s)
        ASSERT_NEAR(f.V[s], f.value(s / nz, s % nz, 0), 1e-12) << s;
}

}  // namespace
