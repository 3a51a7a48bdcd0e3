// The device forms of the bracketing search and of the two maximisers on
// small tables. A candidate's value is made to be a chosen number F(m):
// one productivity state with P = {1}, every grid point 0, resources 1,
// eta 2 and beta 1 give fma(1, V0[m], pow(1, -1)/(-1)) = V0[m] - 1 exactly,
// so V0[m] = F(m) + 1 keeps the order and the ties of F.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../common/maximiser_cases.h"
#include "binary_max.cuh"
#include "binary_val.cuh"
#include "grid_max.cuh"

namespace {

TEST(DeviceBinaryVal, PlacesValuesInTheGrid)
{
    const double grid[] = {0, 10, 20, 30, 40};
    const struct {
        double x;
        int result;
    } cases[] = {{-1, 0}, {0, 1}, {5, 1}, {10, 1}, {20, 2}, {25, 3}, {30, 3}, {35, 4}, {40, 4}, {41, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(gpu::binary_val(c.x, 5, grid), c.result) << "x " << c.x;

    const double two[] = {1, 2};
    EXPECT_EQ(gpu::binary_val(0.0, 2, two), 0);
    for (double x : {1.0, 1.5, 2.0, 3.0})
        EXPECT_EQ(gpu::binary_val(x, 2, two), 1) << "x " << x;
    for (double x : {-1.0, 1.0, 2.0})
        EXPECT_EQ(gpu::binary_val(x, 1, two), 0) << "x " << x;
    EXPECT_EQ(gpu::binary_val(NAN, 5, grid), 4);
}

struct Choice {
    double value;
    double index;
};

struct Candidates {
    std::vector<double> K, V0;
    const double P[1] = {1.0};
    explicit Candidates(const std::vector<double>& F) : K(F.size(), 0.0), V0(F.size())
    {
        for (std::size_t m = 0; m < F.size(); ++m)
            V0[m] = F[m] + 1.0;
    }
    int imax() const { return static_cast<int>(K.size()) - 1; }
    Choice grid() const
    {
        Choice c{NAN, NAN};
        gpu::grid_max(imax(), 1.0, 0, 1, 1.0, 2.0, K.data(), P, V0.data(), &c.value, &c.index);
        return c;
    }
    Choice binary() const
    {
        Choice c{NAN, NAN};
        gpu::binary_max(imax(), 1.0, 0, 1, 1.0, 2.0, K.data(), P, V0.data(), &c.value, &c.index);
        return c;
    }
};

void expectChoices(const std::vector<MaximiserCase>& cases)
{
    for (const MaximiserCase& c : cases) {
        const Candidates b(c.F);
        const Choice g = b.grid(), s = b.binary();
        EXPECT_EQ(g.index, c.grid) << ::testing::PrintToString(c.F);
        EXPECT_EQ(s.index, c.binary) << ::testing::PrintToString(c.F);
        EXPECT_PRED2(sameValue, g.value, c.F[c.grid]) << ::testing::PrintToString(c.F);
        EXPECT_PRED2(sameValue, s.value, c.F[c.binary]) << ::testing::PrintToString(c.F);
    }
}

TEST(DeviceMaximisers, CandidateSequences) { expectChoices(maximiserCases()); }

TEST(DeviceMaximisers, NaNCandidatesAreKeptWhereNoComparisonRejectsThem) { expectChoices(nanCandidateCases()); }

// On strictly single-peaked candidates both find the peak, wherever it lies,
// for every bracket size.
TEST(DeviceMaximisers, AgreeOnSinglePeakedBrackets)
{
    for (int nc = 1; nc <= 40; ++nc)
        for (int peak = 0; peak < nc; ++peak) {
            std::vector<double> F(nc);
            for (int m = 0; m < nc; ++m)
                F[m] = -std::fabs(m - peak) * (m < peak ? 1.0 : 1.5);
            const Candidates b(F);
            ASSERT_EQ(b.grid().index, peak) << "nc " << nc;
            ASSERT_EQ(b.binary().index, peak) << "nc " << nc;
            ASSERT_EQ(b.binary().value, 0.0) << "nc " << nc;
        }
}

// The expectation runs over all productivity states in order, with P's row j.
TEST(DeviceMaximisers, ValueOfACandidateUsesRowJOfTheTransitionMatrix)
{
    // Two productivity states; from state 1 the future is state 0 for sure.
    const double K[] = {0.0, 0.0, 0.0};
    const double P[] = {0.5, 0.5, 1.0, 0.0};
    const double V0[] = {1.0, 9.0, 3.0, 0.0, 2.0, 9.0};  // row m holds (V0[m][0], V0[m][1])
    Choice g{NAN, NAN}, b{NAN, NAN};
    gpu::grid_max(2, 1.0, 1, 2, 1.0, 2.0, K, P, V0, &g.value, &g.index);
    gpu::binary_max(2, 1.0, 1, 2, 1.0, 2.0, K, P, V0, &b.value, &b.index);
    EXPECT_EQ(g.index, 1.0);
    EXPECT_EQ(g.value, 3.0 - 1.0);
    EXPECT_EQ(b.index, 1.0);
    EXPECT_EQ(b.value, 3.0 - 1.0);
}

}  // namespace
