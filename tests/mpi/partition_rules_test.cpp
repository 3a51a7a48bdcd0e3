// Which blocks a rank steps, and how the ranks' own largest changes make
// the one a single scan of the whole array finds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "partitionRules.h"

namespace {

using partition::blockRange;
using partition::combineLargest;
using partition::Largest;

TEST(BlockRange, ContiguousWholeBlocksCoverTheGridOnce)
{
    for (const int blocks : {1, 3, 35, 512}) {
        for (int ranks = 1; ranks <= std::min(blocks, 16); ++ranks) {
            int next = 0;
            int fewest = blocks, most = 0;
            for (int r = 0; r < ranks; ++r) {
                const partition::BlockRange range = blockRange(blocks, ranks, r);
                EXPECT_EQ(range.first, next) << blocks << " blocks, rank " << r << " of " << ranks;
                next = range.first + range.count;
                fewest = std::min(fewest, range.count);
                most = std::max(most, range.count);
            }
            EXPECT_EQ(next, blocks) << blocks << " blocks over " << ranks << " ranks";
            EXPECT_GE(fewest, 1);
            EXPECT_LE(most - fewest, 1);
        }
    }
}

// One scan over the whole array, as idamax runs it: it starts at the first
// element and only a strictly larger magnitude replaces the best.
Largest oneScan(const std::vector<double>& x)
{
    Largest best{x[0], 0};
    for (size_t k = 1; k < x.size(); ++k)
        if (std::fabs(x[k]) > std::fabs(best.change))
            best = Largest{x[k], static_cast<long long>(k)};
    return best;
}

// A rank's own search over its range [first, end): seeded with its first
// element, as the device search is; a later rank whose first is NaN looks
// past NaNs (as the split step does).
Largest ownSearch(const std::vector<double>& x, size_t first, size_t end)
{
    if (std::isnan(x[first]) && first > 0) {
        const long long rest = partition::largestNotNaN(x.data() + first + 1, static_cast<long long>(end - first - 1));
        return rest < 0 ? Largest{} : Largest{x[first + 1 + rest], static_cast<long long>(first + 1 + rest)};
    }
    Largest best{x[first], static_cast<long long>(first)};
    for (size_t k = first + 1; k < end; ++k)
        if (std::fabs(x[k]) > std::fabs(best.change))
            best = Largest{x[k], static_cast<long long>(k)};
    return best;
}

TEST(CombineLargest, MatchesOneScanForEverySplit)
{
    const double nan = std::nan("");
    const std::vector<std::vector<double>> cases = {
        {0.5, -2.0, 1.0, 2.0, -1.5, 0.25},  // signed, ties across ranges keep the lower index
        {1.0, 2.0, -2.0, 2.0, 1.0, -2.0},   // ties within and across ranges
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},     // no change
        {nan, 5.0, 1.0, 7.0, -9.0, 2.0},    // a NaN first element stays
        {1.0, 3.0, nan, 5.0, nan, -4.0},    // later NaNs are passed over
        {1.0, nan, nan, nan, nan, nan},     // a range of NaNs only has none
        {1.0, 2.0, 3.0, nan, 8.0, -8.0},    // a NaN first of a later range
        {-0.0, 0.0, -0.0, 1e-300, -1e-300, 0.0},
    };
    for (const std::vector<double>& x : cases) {
        const Largest expected = oneScan(x);
        const int blocks = static_cast<int>(x.size());  // one element a block
        for (int ranks = 1; ranks <= blocks; ++ranks) {
            std::vector<Largest> own(static_cast<size_t>(ranks));
            for (int r = 0; r < ranks; ++r) {
                const partition::BlockRange range = blockRange(blocks, ranks, r);
                own[r] = ownSearch(x, range.first, range.first + range.count);
            }
            const Largest got = combineLargest(own.data(), ranks);
            EXPECT_EQ(got.state, expected.state) << ranks << " ranks, case starting " << x[0];
            if (std::isnan(expected.change)) {
                EXPECT_TRUE(std::isnan(got.change));
            } else {
                EXPECT_EQ(got.change, expected.change);
                EXPECT_EQ(std::signbit(got.change), std::signbit(expected.change));
            }
        }
    }
}

}  // namespace
