// The warm-started device search against binary_max on small tables: the
// shared maximiser cases from every start, strictly single-peaked sequences
// of many lengths and peaks from every start, and brackets that end before
// the grid does. A candidate's value is made to be a chosen number F(m) as
// in the maximiser tests: one productivity state with P = {1}, every grid
// point 0, resources 1, eta 2 and beta 1 give V0[m] - 1 exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../common/maximiser_cases.h"
#include "binary_max.cuh"
#include "warmSearch.cuh"

namespace {

struct Choice {
    double value = NAN;
    double index = NAN;
    bool walked = false;  // false: the walk handed the state back
};

struct Candidates {
    std::vector<double> K, V0;
    const double P[1] = {1.0};
    double w = 1.0;
    explicit Candidates(const std::vector<double>& F) : K(F.size(), 0.0), V0(F.size())
    {
        for (std::size_t m = 0; m < F.size(); ++m)
            V0[m] = F[m] + 1.0;
    }
    int nk() const { return static_cast<int>(K.size()); }
    Choice binary(int imax) const
    {
        Choice c;
        gpu::binary_max(imax, w, 0, 1, 1.0, 2.0, K.data(), P, V0.data(), &c.value, &c.index);
        return c;
    }
    // What the warm kernel does for the state: the walk from start, or the
    // full search where the walk hands the state back. With P = {1} the
    // expectations the walk reads are V0 itself.
    Choice warm(int start, int imax) const
    {
        Choice c;
        double kept[gpu::startUtilitiesPerState] = {NAN, NAN, NAN, gpu::startUnknown};
        c.walked =
            gpu::warm_max(start, w, 0, nk(), 1, 1.0, gpu::utility(2.0), K.data(), V0.data(), kept, &c.value, &c.index);
        if (!c.walked)
            gpu::binary_max(imax, w, 0, 1, 1.0, 2.0, K.data(), P, V0.data(), &c.value, &c.index);
        return c;
    }
};

bool hasTieOrNonFinite(const std::vector<double>& F)
{
    for (std::size_t m = 0; m < F.size(); ++m)
        if (!std::isfinite(F[m]) || (m > 0 && F[m] == F[m - 1]))
            return true;
    return false;
}

// Every case of the shared table, from every start. Where the candidates tie
// or are not finite the walk meets it and hands the state back; so does a
// bracket of fewer than four candidates. The one case whose values are not
// single-peaked is the one where the two may choose differently: from 0 the
// walk keeps the local peak 0 (value 5) that the bisection passes over.
TEST(WarmSearch, ChoosesAsBinaryMaxOnTheSharedCasesExceptOffASinglePeak)
{
    std::vector<MaximiserCase> cases = maximiserCases();
    for (const MaximiserCase& c : nanCandidateCases())
        cases.push_back(c);
    const std::vector<double> twoPeaks = {5, 0, 1, 2, 3, 4, 0};
    int differing = 0;
    for (const MaximiserCase& c : cases) {
        const Candidates b(c.F);
        const int imax = b.nk() - 1;
        const Choice full = b.binary(imax);
        ASSERT_EQ(full.index, c.binary) << ::testing::PrintToString(c.F);
        for (int start = 0; start <= imax; ++start) {
            const Choice warm = b.warm(start, imax);
            const auto where = ::testing::PrintToString(c.F) + " from " + std::to_string(start);
            if (b.nk() < 4 || hasTieOrNonFinite(c.F)) {
                EXPECT_FALSE(warm.walked) << where;
            }
            if (c.F == twoPeaks && start == 0) {
                EXPECT_TRUE(warm.walked);
                EXPECT_EQ(warm.index, 0.0);
                EXPECT_EQ(warm.value, 5.0);
                ++differing;
                continue;
            }
            EXPECT_EQ(warm.index, full.index) << where;
            EXPECT_PRED2(sameValue, warm.value, full.value) << where;
        }
    }
    EXPECT_EQ(differing, 1);
}

// Strictly rising to a peak and strictly falling after it, with the peak at
// every place: the walk finds it from every start within its reach, the full
// search from the others, and the choice and value are binary_max's.
TEST(WarmSearch, ChoosesAsBinaryMaxOnEveryStrictlySinglePeakedSequence)
{
    for (int nc = 4; nc <= 40; ++nc) {
        for (int peak = 0; peak < nc; ++peak) {
            std::vector<double> F(nc);
            for (int m = 0; m < nc; ++m)  // uneven slopes: a flatter rise than fall
                F[m] = m <= peak ? 0.5 * m : 0.5 * peak - 1.25 * (m - peak);
            const Candidates b(F);
            const Choice full = b.binary(nc - 1);
            ASSERT_EQ(full.index, peak);
            for (int start = 0; start < nc; ++start) {
                const Choice warm = b.warm(start, nc - 1);
                const auto where =
                    "nc " + std::to_string(nc) + " peak " + std::to_string(peak) + " from " + std::to_string(start);
                EXPECT_EQ(warm.index, full.index) << where;
                EXPECT_EQ(warm.value, full.value) << where;
                EXPECT_EQ(warm.walked, std::abs(peak - start) <= gpu::warmWalkLimit) << where;
            }
        }
    }
}

// Candidates past the affordable end are never chosen or stepped onto, even
// where their values would be better: only K[0 .. 6] <= w here.
TEST(WarmSearch, StepsUpOnlyToAffordableGridPoints)
{
    Candidates b({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int m = 7; m < 10; ++m)
        b.K[m] = 2.0;
    for (int start = 0; start <= 6; ++start) {
        const Choice warm = b.warm(start, 6);
        EXPECT_TRUE(warm.walked) << "from " << start;
        EXPECT_EQ(warm.index, 6.0) << "from " << start;
        EXPECT_EQ(warm.value, 6.0) << "from " << start;
    }
    // A start the resources no longer afford, or outside the grid, or a
    // resources value that is not finite: the full search decides.
    for (double start : {7.0, 9.0, -1.0, 10.0, static_cast<double>(NAN)}) {
        Choice c;
        double kept[gpu::startUtilitiesPerState] = {NAN, NAN, NAN, gpu::startUnknown};
        EXPECT_FALSE(gpu::warm_max(start, b.w, 0, b.nk(), 1, 1.0, gpu::utility(2.0), b.K.data(), b.V0.data(), kept,
                                   &c.value, &c.index))
            << "start " << start;
        EXPECT_TRUE(std::isnan(c.value) && std::isnan(c.index)) << "nothing written from " << start;
    }
    for (double w : {static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
        Choice c;
        double kept[gpu::startUtilitiesPerState] = {NAN, NAN, NAN, gpu::startUnknown};
        EXPECT_FALSE(gpu::warm_max(3.0, w, 0, b.nk(), 1, 1.0, gpu::utility(2.0), b.K.data(), b.V0.data(), kept,
                                   &c.value, &c.index))
            << "w " << w;
    }
}

// The start utilities a walk keeps serve the start they were formed for
// only: utilities kept for another start are formed anew, and the walk
// from the start they are kept for chooses as one that forms them.
TEST(WarmSearch, KeptStartUtilitiesServeOnlyTheirStart)
{
    const Candidates b({0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 4.0, 3.0, 2.0});
    for (int start = 0; start < b.nk(); ++start) {
        const Choice fresh = b.warm(start, b.nk() - 1);
        ASSERT_TRUE(fresh.walked) << "from " << start;
        double kept[gpu::startUtilitiesPerState] = {1e3, 1e3, 1e3, start == 0 ? 1.0 : 0.0};  // another start's
        for (const char* call : {"kept for another start", "kept for this start"}) {
            Choice c;
            EXPECT_TRUE(gpu::warm_max(start, b.w, 0, b.nk(), 1, 1.0, gpu::utility(2.0), b.K.data(), b.V0.data(), kept,
                                      &c.value, &c.index));
            EXPECT_EQ(c.index, fresh.index) << call << ", from " << start;
            EXPECT_EQ(c.value, fresh.value) << call << ", from " << start;
            EXPECT_EQ(kept[3], start) << call;
        }
    }
}

// warmStays, the warm step's first pass, against the walk: from every start
// of the shared cases and of a bracket that ends before the grid, with the
// utilities kept for the start, it writes the walk's choice and value
// exactly where the walk stays at a start with an affordable neighbour on
// either side, and nothing elsewhere; with utilities kept for another start
// it writes nothing.
TEST(WarmSearch, StaysExactlyWhereTheWalkStaysBetweenTwoAffordableNeighbours)
{
    std::vector<MaximiserCase> cases = maximiserCases();
    for (const MaximiserCase& c : nanCandidateCases())
        cases.push_back(c);
    cases.push_back({{0, 1, 2, 3, 4, 5, 9, 2, 1, 0}, 0, 0});  // only K[0 .. 6] affordable, below
    int stayed = 0;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        Candidates b(cases[n].F);
        int imax = b.nk() - 1;
        if (n + 1 == cases.size()) {
            imax = 6;
            for (int m = 7; m < b.nk(); ++m)
                b.K[m] = 2.0;
        }
        for (int start = 0; start <= imax; ++start) {
            const auto where = ::testing::PrintToString(b.V0) + " from " + std::to_string(start);
            double kept[gpu::startUtilitiesPerState] = {NAN, NAN, NAN, gpu::startUnknown};
            Choice walk;
            walk.walked = gpu::warm_max(start, b.w, 0, b.nk(), 1, 1.0, gpu::utility(2.0), b.K.data(), b.V0.data(), kept,
                                        &walk.value, &walk.index);
            const bool stays = walk.walked && walk.index == start && start > 0 && start < imax;
            Choice c;
            EXPECT_EQ(gpu::warmStays(start, b.w, 0, b.nk(), 1, 1.0, b.K.data(), b.V0.data(), kept, &c.value, &c.index),
                      stays)
                << where;
            if (stays) {
                EXPECT_EQ(c.index, walk.index) << where;
                EXPECT_EQ(c.value, walk.value) << where;
                ++stayed;
            } else {
                EXPECT_TRUE(std::isnan(c.value) && std::isnan(c.index)) << "nothing written " << where;
            }
            kept[3] = start + 1.0;
            EXPECT_FALSE(
                gpu::warmStays(start, b.w, 0, b.nk(), 1, 1.0, b.K.data(), b.V0.data(), kept, &c.value, &c.index))
                << "utilities kept for another start, " << where;
        }
    }
    EXPECT_GT(stayed, 0);
}

}  // namespace
