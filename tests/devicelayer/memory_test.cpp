// The device layer's memory (layerMemory.h): device arrays kept apart from
// the host's, the capacity, and memory the caller owns adopted as device memory.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "devicelayer.h"
#include "layerTest.h"
#include "testHooks.h"

namespace {

using namespace layertest;

// An array of 1..8 is read back through good and bad ranges, then released. The bad calls must
// fail by their status and leave the array usable for the checks that follow.
TEST(DeviceMemory, CopyAcceptsOnlyRangesInsideALiveAllocationAndHostDestinations)
{
    double* d = deviceDoubles(8);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{8}, d, 1.0, 1.0), dl::Status::success);
    double host[8] = {};
    std::vector<double> hostSource(8, 0.0);

    // A copy may start inside an allocation. From index 2, six doubles end exactly at the array's
    // end, so host[0] is d[2] = 3 and host[5] is d[7] = 8; a seventh would lie outside.
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d + 2, 6 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(host[0], 3.0);
    EXPECT_EQ(host[5], 8.0);
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d + 2, 7 * sizeof(double)), dl::Status::invalidDevicePointer)
        << "the copy runs past the end of the allocation";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, hostSource.data(), 8 * sizeof(double)), dl::Status::invalidDevicePointer)
        << "the source is host memory";
    const LayerArray other(8);
    // The source is valid here, so the status tells a bad destination (invalidValue) from a bad
    // source (invalidDevicePointer).
    EXPECT_EQ(dl::deviceMemcpyToHost(other.p, d, 8 * sizeof(double)), dl::Status::invalidValue)
        << "the destination is device memory";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d, 0), dl::Status::success);

    // The refused release must leave the allocation live, or the release after it would fail.
    EXPECT_EQ(dl::deviceFree(d + 1), dl::Status::invalidDevicePointer) << "not the start of an allocation";
    EXPECT_EQ(dl::deviceFree(d), dl::Status::success);
    EXPECT_EQ(dl::deviceFree(d), dl::Status::invalidDevicePointer) << "released twice";
    EXPECT_EQ(dl::deviceMemcpyToHost(host, d, sizeof(double)), dl::Status::invalidDevicePointer)
        << "copy from a released allocation";
}

TEST(DeviceMemory, AllocationsBeyondTheCapacityFailUntilMemoryIsReleased)
{
    // 600 + 600 bytes exceed 1000, while 600 alone fit once the first block is gone. The first
    // allocation needs at most 400 bytes to be in use already.
    dl::setMemoryCapacity(1000);
    void* a = nullptr;
    // Starts non-null, so the null check below proves that the failed call wrote the pointer.
    void* b = reinterpret_cast<void*>(1);
    ASSERT_EQ(dl::deviceMalloc(&a, 600), dl::Status::success);
    EXPECT_EQ(dl::deviceMalloc(&b, 600), dl::Status::outOfMemory);
    EXPECT_EQ(b, nullptr) << "a failed allocation yields no pointer";
    ASSERT_EQ(dl::deviceFree(a), dl::Status::success);
    EXPECT_EQ(dl::deviceMalloc(&b, 600), dl::Status::success);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 256, 0u);
    EXPECT_EQ(dl::deviceFree(b), dl::Status::success);
    // Lifts the limit again, so that later allocations aren't held to 1000 bytes.
    dl::setMemoryCapacity(std::numeric_limits<std::size_t>::max());

    // A request for no bytes succeeds, yet overwrites the pointer with null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dl::deviceMalloc(&none, 0), dl::Status::success);
    EXPECT_EQ(none, nullptr);
}

// Memory the caller owns, adopted: a device range the launches and copies
// take, counted as used, refused where it overlaps a live allocation, and
// left to its owner by deviceFree.
TEST(DeviceMemory, AdoptedMemoryIsDeviceMemoryUntilFreedAndStaysTheOwners)
{
    std::vector<double> owned(16, -1.0);
    // The counts are compared with this start value, so memory already in use doesn't matter.
    const std::size_t before = dl::bytesInUse();
    ASSERT_EQ(dl::deviceAdopt(owned.data(), 16 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(dl::bytesInUse(), before + 16 * sizeof(double));
    // Elements 4 to 15 end exactly where the adopted range ends.
    EXPECT_TRUE(dl::isDeviceRange(owned.data() + 4, 12 * sizeof(double)));
    EXPECT_EQ(dl::deviceAdopt(owned.data() + 8, 8 * sizeof(double)), dl::Status::invalidValue) << "inside the first";
    // Two blocks of eight threads cover all 16 elements with 1 + k, so owned[15] becomes 16 and
    // owned[3] becomes 4.
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{2}, dl::Dim3{8}, owned.data(), 1.0, 1.0), dl::Status::success);
    EXPECT_EQ(toHost(owned.data() + 15, 1)[0], 16.0);

    EXPECT_EQ(dl::deviceFree(owned.data()), dl::Status::success);
    EXPECT_EQ(dl::bytesInUse(), before);
    EXPECT_FALSE(dl::isDeviceRange(owned.data(), 1));
    EXPECT_EQ(owned[3], 4.0) << "the memory stays the owner's, as the launch left it";

    const LayerArray allocated(8);
    EXPECT_EQ(dl::deviceAdopt(allocated.p + 2, sizeof(double)), dl::Status::invalidValue) << "inside an allocation";
    // Only the back half, elements 8 to 15, is adopted now. Nine doubles from the front would
    // share element 8 with it; eight end just before it, and ranges that merely touch are allowed.
    ASSERT_EQ(dl::deviceAdopt(owned.data() + 8, 8 * sizeof(double)), dl::Status::success);
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 9 * sizeof(double)), dl::Status::invalidValue) << "runs into the second";
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 8 * sizeof(double)), dl::Status::success) << "ends where it starts";
    // Both halves are given back before the vector goes out of scope; otherwise the layer would
    // still list memory that its owner had released.
    EXPECT_EQ(dl::deviceFree(owned.data()), dl::Status::success);
    EXPECT_EQ(dl::deviceFree(owned.data() + 8), dl::Status::success);
    // Unlike an allocation of 0 bytes, an adoption of 0 bytes is an error.
    EXPECT_EQ(dl::deviceAdopt(nullptr, 8), dl::Status::invalidValue);
    EXPECT_EQ(dl::deviceAdopt(owned.data(), 0), dl::Status::invalidValue);
}

}  // namespace
