// Solve scopes (layerSolves.h): a solve's memory kept apart from other
// solves' and released with its scope, and a scope on its own worker running
// its operations on the calling thread alone.
#include <gtest/gtest.h>

#include <thread>

#include "devicelayer.h"
#include "layerTest.h"
#include "testHooks.h"

namespace {

using namespace layertest;

// The same rules must hold whether or not the scope has a worker of its own, so the body runs once
// for each kind.
TEST(SolveScope, KeepsItsMemoryApartAndReleasesWhatIsLeftAtItsEnd)
{
    for (const bool ownWorker : {false, true}) {
        SCOPED_TRACE(ownWorker ? "on its own worker" : "on every worker");
        const std::size_t before = dl::bytesInUse();
        double* outside = deviceDoubles(8);
        {
            dl::SolveScope scope(ownWorker);
            // Even a range of no bytes is refused: the pointer itself must belong to the current
            // scope.
            EXPECT_FALSE(dl::isDeviceRange(outside, 0)) << "another solve's memory";
            double* inside = deviceDoubles(16);
            ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{2}, dl::Dim3{8}, inside, 1.0, 1.0), dl::Status::success);
            double host[16] = {};
            ASSERT_EQ(dl::deviceMemcpyToHost(host, inside, sizeof host), dl::Status::success);
            EXPECT_EQ(host[15], 16.0);
            // The launch is refused because of its pointer argument, so the kernel never writes to
            // the outer array.
            EXPECT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{8}, outside, 1.0, 1.0),
                      dl::Status::invalidDevicePointer);
            EXPECT_EQ(dl::deviceFree(outside), dl::Status::invalidDevicePointer);
            // The 8 doubles outside and the 16 inside are counted together, although the scope
            // can't use the outer ones.
            EXPECT_EQ(dl::bytesInUse(), before + 24 * sizeof(double)) << "one device memory for every solve";
            // inside is left live: the scope's end releases it.
        }
        EXPECT_EQ(dl::bytesInUse(), before + 8 * sizeof(double));
        // The outer array is still live, as the release tried inside the scope was refused.
        EXPECT_TRUE(dl::isDeviceRange(outside, 8 * sizeof(double)));
        EXPECT_EQ(dl::deviceFree(outside), dl::Status::success);
    }
}

TEST(SolveScope, OnItsOwnWorkerRunsEveryBlockOnTheCallingThread)
{
    // With three workers set, blocks could run on other threads if the scope did not confine them.
    dl::setWorkers(3);
    const std::thread::id caller = std::this_thread::get_id();
    // Static because a member function of a local struct can't use the test's automatic variables.
    // Each block writes only its own entry, so no lock is needed.
    static std::thread::id ranOn[4];
    struct Record {
        static void kernel(int) { ranOn[dl::blockIdx.x] = std::this_thread::get_id(); }
    };
    {
        dl::SolveScope scope(true);
        EXPECT_EQ(dl::workers(), 1);
        ASSERT_EQ(dl::launch(Record::kernel, dl::Dim3{4}, dl::Dim3{1}, 0), dl::Status::success);
        // A default-constructed id equals no running thread's id, so a block that never ran would
        // fail here too.
        for (const std::thread::id& id : ranOn)
            EXPECT_EQ(id, caller);
    }
    EXPECT_EQ(dl::workers(), 3) << "the pool again once the scope has ended";
}

}  // namespace
