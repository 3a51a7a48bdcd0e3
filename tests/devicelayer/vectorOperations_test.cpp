// The device layer's stand-alone vector operations (vectorOperations.h):
// axpy, iamax, and the two fused, split over the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "devicelayer.h"
#include "layerTest.h"
#include "vectorOperations.h"

namespace {

using namespace layertest;

// Whole vectors, a stride of 2 and two refused ranges, with values small enough to compare
// exactly.
TEST(DeviceBlas, AxpyAddsAScaledVectorInPlace)
{
    const LayerArray x(6);
    const LayerArray y(6);
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{6}, x.p, 1.0, 1.0), dl::Status::success);    // 1..6
    ASSERT_EQ(dl::launch(fillKernel, dl::Dim3{1}, dl::Dim3{6}, y.p, 10.0, 10.0), dl::Status::success);  // 10..60
    // Subtracts 1..6 from 10..60: 10 - 1 = 9 up to 60 - 6 = 54.
    ASSERT_EQ(dl::daxpy(6, -1.0, x.p, 1, y.p, 1), dl::Status::success);
    EXPECT_EQ(toHost(y.p, 6), (std::vector<double>{9, 18, 27, 36, 45, 54}));
    // The count is of elements used, not of the span: three with stride 2 reach index 4. They
    // become 9 + 2 = 11, 27 + 6 = 33 and 45 + 10 = 55; the odd indices keep their values.
    ASSERT_EQ(dl::daxpy(3, 2.0, x.p, 2, y.p, 2), dl::Status::success);  // y[0,2,4] += 2*x[0,2,4]
    EXPECT_EQ(toHost(y.p, 6), (std::vector<double>{11, 18, 33, 36, 55, 54}));
    EXPECT_EQ(dl::daxpy(7, 1.0, x.p, 1, y.p, 1), dl::Status::invalidDevicePointer) << "past the end";
    std::vector<double> host(6);
    EXPECT_EQ(dl::daxpy(6, 1.0, x.p, 1, host.data(), 1), dl::Status::invalidDevicePointer);
}

// x[k] = values[k] for a handful of values, written on the device.
void setKernel(double* x, double v0, double v1, double v2, double v3, double v4)
{
    // The values arrive as kernel arguments, so no source array is needed. The index is the
    // thread's within its block, so the launch must use one block of at most five threads.
    const double v[] = {v0, v1, v2, v3, v4};
    x[dl::threadIdx.x] = v[dl::threadIdx.x];
}

TEST(DeviceBlas, IdamaxGivesTheOneBasedPositionOfTheFirstLargestMagnitude)
{
    struct Case {
        double v[5];
        int n;
        int position;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The last two cases pass fewer elements than the array holds: with n = 1 the larger values
    // behind the first must be ignored, and with n = 0 the position is 0, which no element can
    // have.
    const Case cases[] = {
        {{0.5, -2.0, 1.0, 1.5, -1.9}, 5, 2},  // a negative entry of largest magnitude
        {{1.0, -3.0, 3.0, -3.0, 2.0}, 5, 2},  // the first of equal magnitudes
        {{1.0, 2.0, 3.0, 4.0, -5.0}, 5, 5},   // the last element
        {{7.0, 2.0, 3.0, 4.0, -5.0}, 5, 1},   // the first element
        {{1.0, -inf, 3.0, inf, 0.0}, 5, 2},   // infinities
        {{1.0, 2.0, 3.0, 4.0, 5.0}, 1, 1},   {{1.0, 2.0, 3.0, 4.0, 5.0}, 0, 0},  // no element
    };
    const LayerArray x(5);
    for (const Case& c : cases) {
        ASSERT_EQ(dl::launch(setKernel, dl::Dim3{1}, dl::Dim3{5}, x.p, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]),
                  dl::Status::success);
        // -1 is never a result, so a call that left the position unwritten would show.
        int position = -1;
        ASSERT_EQ(dl::idamax(c.n, x.p, 1, &position), dl::Status::success);
        EXPECT_EQ(position, c.position) << c.v[0] << ", " << c.v[1] << ", " << c.v[2] << ", ... n " << c.n;
    }
    int position = -1;
    EXPECT_EQ(dl::idamax(6, x.p, 1, &position), dl::Status::invalidDevicePointer);
    // A refused call also sets the position to 0, as for an empty vector.
    EXPECT_EQ(position, 0);
}

// Each case is run with several worker counts and compared with a plain loop on the host, first
// for the separate operations and then for the fused one.
TEST(DeviceBlas, VectorOperationsSplitOverWorkersGiveTheResultOfOnePass)
{
    // The layer splits vectors into parts of whole cache lines (8 doubles),
    // one part a worker; the cases put ties, NaNs and the largest element on
    // the edges of those parts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected positions follow from sequentialIamax. The tie at indices 7, 8 and 64 gives 8, the
    // first of them. With NaN at 8, 16, ... the 7.0 at index 4001 gives 4002, so a part must not
    // keep its own leading NaN as its best; only a NaN at index 0 wins, with position 1.
    const PlantedCase cases[] = {
        {"one element", 1, {}},
        {"fewer elements than workers", 9, {{8, 5.0}}},
        {"a tie across a part edge", 100, {{7, -4.0}, {8, 4.0}, {64, 4.0}}},
        {"the largest at the last element", 8192, {{8191, -9.0}}},
        {"a NaN first element wins", 8192, {{0, nan}, {4000, 9.0}}},
        {"NaNs at the start of every part are passed over", 8192, nanEvery(8, 8, 8192, {{4001, 7.0}})},
        {"NaNs only", 9, nanEvery(0, 1, 9, {})},
        {"a part of NaNs only", 200, nanEvery(8, 1, 16, {{150, 3.0}})},
        {"infinities", 8192, {{3000, -INFINITY}, {6000, INFINITY}}},
    };
    const int allWorkers = dl::workers();
    // The fixed seed gives the same vectors on each run, so a failing case can be repeated.
    std::mt19937 random(7);
    // Random magnitudes stay at or below 1, so finite planted values, all 3 or more, stand out.
    std::uniform_real_distribution<double> small(-1.0, 1.0);
    for (const int workers : {1, 3, 15}) {
        dl::setWorkers(workers);
        for (const PlantedCase& c : cases) {
            std::vector<double> x(c.n), y(c.n);
            for (int k = 0; k < c.n; ++k) {
                x[k] = small(random);
                y[k] = small(random);
            }
            // Planting comes after the random fill and overwrites it.
            for (const auto& [k, v] : c.planted)
                x[k] = v;
            const LayerArray dx = deviceCopyOf(x);
            const LayerArray dy = deviceCopyOf(y);
            int position = -1;
            ASSERT_EQ(dl::idamax(c.n, dx.p, 1, &position), dl::Status::success);
            EXPECT_EQ(position, sequentialIamax(x)) << c.what << ", " << workers << " workers";

            ASSERT_EQ(dl::daxpy(c.n, 0.3, dx.p, 1, dy.p, 1), dl::Status::success);
            const std::vector<double> got = toHost(dy.p, c.n);
            int wrong = 0;
            for (int k = 0; k < c.n; ++k) {
                // The comparison below is exact, so product and sum are separate steps. A fused
                // multiply-add rounds once instead of twice and could differ in the last bit.
                const double product = 0.3 * x[k];
                const double expected = y[k] + product;
                // NaN is unequal even to itself, so two NaNs are accepted explicitly. Mismatches
                // are counted, giving one message for a case instead of up to 8192.
                wrong += !(got[k] == expected || (std::isnan(got[k]) && std::isnan(expected)));
            }
            EXPECT_EQ(wrong, 0) << c.what << ", " << workers << " workers";

            // The fused form, over the planted vector as y: the same y as
            // daxpy, and the position idamax gives in that y afterwards.
            std::vector<double> fusedY(c.n);
            // The roles are swapped: the planted vector is y, and the random one is subtracted
            // from it. This shifts planted values by up to 1, so equal magnitudes may no longer
            // tie, and the expected position is searched in fusedY, not in x.
            for (int k = 0; k < c.n; ++k) {
                const double product = -1.0 * y[k];
                fusedY[k] = x[k] + product;
            }
            // Fresh copies are needed because daxpy has already overwritten dy.
            const LayerArray fx = deviceCopyOf(y);
            const LayerArray fy = deviceCopyOf(x);
            // Set to a text so that the null expected on success must have been written by the
            // call.
            const char* failed = "none";
            position = -1;
            ASSERT_EQ(dl::daxpyThenIdamax(c.n, -1.0, fx.p, 1, fy.p, 1, &position, &failed), dl::Status::success);
            EXPECT_EQ(failed, nullptr);
            EXPECT_EQ(position, sequentialIamax(fusedY)) << c.what << ", fused, " << workers << " workers";
            const std::vector<double> fused = toHost(fy.p, c.n);
            wrong = 0;
            for (int k = 0; k < c.n; ++k)
                wrong += !(fused[k] == fusedY[k] || (std::isnan(fused[k]) && std::isnan(fusedY[k])));
            EXPECT_EQ(wrong, 0) << c.what << ", fused, " << workers << " workers";
        }
    }
    // The worker count outlasts the test, so the earlier one is put back.
    dl::setWorkers(allWorkers);
}

TEST(DeviceBlas, FusedAxpyAndIamaxNameThePartThatFailsItsChecks)
{
    const LayerArray x(4);
    const LayerArray y(4);
    std::vector<double> host(4);
    struct Case {
        const char* what;
        int n;
        const double* x;
        int incx;
        double* y;
        dl::Status status;
        const char* failed;
    };
    // The three failures are caught by the checks of the axpy part, so each names daxpy; the
    // stride of 0 has valid pointers and gets a different status. An empty vector is a success and
    // names nothing.
    const Case cases[] = {
        {"y on the host", 4, x.p, 1, host.data(), dl::Status::invalidDevicePointer, "daxpy"},
        {"x past the end", 5, x.p, 1, y.p, dl::Status::invalidDevicePointer, "daxpy"},
        {"a stride of 0", 4, x.p, 0, y.p, dl::Status::invalidValue, "daxpy"},
        {"no element", 0, x.p, 1, y.p, dl::Status::success, nullptr},
    };
    for (const Case& c : cases) {
        int position = -1;
        // Neither null nor daxpy, so an unwritten name fails in both branches below.
        const char* failed = "none";
        EXPECT_EQ(dl::daxpyThenIdamax(c.n, 1.0, c.x, c.incx, c.y, 1, &position, &failed), c.status) << c.what;
        // The position is 0 in all four cases, so only the status tells a failure from an empty
        // vector.
        EXPECT_EQ(position, 0) << c.what;
        // Null is checked apart from the text, which is compared by content because the pointers
        // may differ.
        if (c.failed == nullptr)
            EXPECT_EQ(failed, nullptr) << c.what;
        else
            EXPECT_STREQ(failed, c.failed) << c.what;
    }
}

}  // namespace
