// Progress lines: in place, throttled by time, ended by a newline; nothing at
// all without a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "globalvars.h"
#include "solution.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Collects what the progress routines write, in memory.
class ProgressOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        progress.out = open_memstream(&buffer, &size);
        progress.label = "host";
        progress.howard = howard;
        progress.tol = tol;
        ASSERT_NE(progress.out, nullptr);
    }
    void TearDown() override
    {
        if (progress.out != nullptr)
            std::fclose(progress.out);
        std::free(buffer);
    }
    std::string written()
    {
        std::fflush(progress.out);
        return std::string(buffer, size);
    }
    std::string closeAndRead()
    {
        std::fclose(progress.out);
        progress.out = nullptr;
        return std::string(buffer, size);
    }
    char* buffer = nullptr;
    size_t size = 0;
    Progress progress;
    const Clock::time_point t0 = Clock::now();
};

TEST_F(ProgressOutput, ShowsTheFirstStepAndThenAtMostOncePerInterval)
{
    reportProgress(progress, 1, 0.5, t0);
    reportProgress(progress, 2, 0.25, t0 + milliseconds(100));   // too soon
    reportProgress(progress, 3, 0.125, t0 + milliseconds(249));  // still too soon
    reportProgress(progress, 4, 0.0625, t0 + milliseconds(250));
    reportProgress(progress, 5, 0.03125, t0 + milliseconds(400));  // too soon after 4
    EXPECT_EQ(written(),
              "\rhost step 1, change 5.000e-01   "
              "\rhost step 4, change 6.250e-02   ");
}

TEST_F(ProgressOutput, FinishShowsTheLastStepAndEndsTheLine)
{
    reportProgress(progress, 1, 0.5, t0);
    reportProgress(progress, 2, 0.25, t0 + milliseconds(1));
    finishProgress(progress, 1323, -1.5e-10);
    EXPECT_EQ(closeAndRead(),
              "\rhost step 1, change 5.000e-01   "
              "\rhost step 1323, change -1.500e-10   \n");
}

// A solve that never reported a step (no step ran) leaves no empty line behind.
TEST_F(ProgressOutput, FinishWithoutAnyStepWritesNothing)
{
    finishProgress(progress, 0, 1.0);
    EXPECT_EQ(closeAndRead(), "");
}

// The converging step ends the line itself, so that whatever the solver
// prints next starts on a line of its own; the later finish adds nothing.
TEST_F(ProgressOutput, ConvergingStepEndsTheLine)
{
    progressOnStep(1, 0.5, &progress);
    progressOnStep(2, 0.25, &progress);  // within the interval: not shown
    progressOnStep(3, tol, &progress);
    progressOnStep(4, tol / 2, &progress);
    finishProgress(progress, 4, tol / 2);
    char last[64];
    std::snprintf(last, sizeof last, "\rhost step 3, change %.3e   \n", tol);
    EXPECT_EQ(closeAndRead(), "\rhost step 1, change 5.000e-01   " + std::string(last));
}

TEST(Progress, WithoutAStreamNothingIsWritten)
{
    Progress progress;  // out is null: standard error is not a terminal
    progressOnStep(1, 0.5, &progress);
    finishProgress(progress, 1, 0.5);
    EXPECT_FALSE(progress.shown);
}

}  // namespace
