// A failed reallocation of the step's buffer ends the program with a message;
// it never writes through a null pointer. realloc is wrapped at link time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "step_fixture.h"

namespace {
int reallocsBeforeFailure = -1;  // -1: never fail
}

extern "C" void* __real_realloc(void* p, std::size_t n);
extern "C" void* __wrap_realloc(void* p, std::size_t n)
{
    if (reallocsBeforeFailure == 0)
        return nullptr;
    if (reallocsBeforeFailure > 0)
        --reallocsBeforeFailure;
    return __real_realloc(p, n);
}

namespace {

TEST(VfStepDeathTest, FailedReallocationEndsTheProgramWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool evaluatePolicy : {false, true}) {
        for (int after : {0, 100}) {
            StepFixture f;
            for (double& g : f.G)
                g = 0.0;
            EXPECT_EXIT(
                {
                    reallocsBeforeFailure = after;
                    f.step(evaluatePolicy);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(EXIT_FAILURE), "out of memory.*expected-value buffer")
                << "evaluatePolicy " << evaluatePolicy << ", failing after " << after;
        }
    }
}

}  // namespace
