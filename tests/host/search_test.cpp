// Grid bracketing and the two maximisers on small hand-made inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../common/maximiser_cases.h"
#include "globalvars.h"
#include "host.h"

namespace {

TEST(BinaryVal, PlacesValuesInTheGrid)
{
    const double grid[] = {0, 10, 20, 30, 40};
    struct Case {
        double x;
        int result;
    };
    // The raw result may lie one above the wanted index: 25 gives 3, and since grid[3] = 30 is
    // above 25 the correction lowers it to 2. At 20 the result 2 already stands.
    const Case cases[] = {{-1, 0}, {0, 1}, {5, 1}, {10, 1}, {20, 2}, {25, 3}, {30, 3}, {35, 4}, {40, 4}, {41, 4}};
    const int n = 5;
    for (const Case& c : cases) {
        const int r = binary_val(c.x, n, grid);
        EXPECT_EQ(r, c.result) << "x = " << c.x;
        // The caller's correction gives the largest index not above x (-1 below the grid).
        const int corrected = grid[r] > c.x ? r - 1 : r;
        // The cast truncates toward zero, so -1 / 10 would become 0; points below the grid need
        // their own branch.
        const int largest = c.x < 0 ? -1 : std::min(4, static_cast<int>(c.x / 10));
        EXPECT_EQ(corrected, largest) << "x = " << c.x;
    }
    // Comparisons with NaN are false, so the caller's correction would leave this last index as it
    // is.
    EXPECT_EQ(binary_val(NAN, n, grid), n - 1);

    const double two[] = {1, 2};
    const int n2 = 2;
    // With two points only a value below the first gives 0. Even x = 1.0 gives 1, which the
    // correction then lowers to 0 because 2 > 1.
    EXPECT_EQ(binary_val(0.0, n2, two), 0);
    for (double x : {1.0, 1.5, 2.0, 3.0})
        EXPECT_EQ(binary_val(x, n2, two), 1) << x;

    const int n1 = 1;
    for (double x : {-1.0, 0.0, 1.0, 2.0})
        EXPECT_EQ(binary_val(x, n1, two), 0) << x;
}

// Candidates with given continuation values: K all 0 and w = 1 make the
// utility term pow(1, 1 - eta)/(1 - eta) the same for all, so the candidate
// values keep the order and the ties of EV.
struct Bracket {
    // K is indexed from the start of the grid, EV from the start of the bracket, so K is longer by
    // imin. K must stay declared before EV: its initialiser reads ev.size() before ev is moved
    // from.
    std::vector<double> K, EV;
    double w = 1.0;
    explicit Bracket(std::vector<double> ev, int imin = 0) : K(imin + ev.size(), 0.0), EV(std::move(ev)) {}
    // Here m counts from the start of the bracket, not of the grid.
    double value(int m) const { return std::pow(w, 1 - eta) / (1 - eta) + beta * EV[m]; }
};

struct Choice {
    double value;
    double index;
};

Choice gridMax(const Bracket& b, int imin)
{
    int ic, icmax;
    double vc, vmax;
    // NaN equals no expected index, so a search that wrote nothing would fail the index checks.
    Choice out{NAN, NAN};
    const int nc = static_cast<int>(b.EV.size());
    grid_max(imin, nc, ic, vc, vmax, icmax, b.w, b.K.data(), b.EV.data(), &out.value, &out.index);
    return out;
}

Choice binaryMax(const Bracket& b, int imin)
{
    int ilo, ihi, imid, imid1;
    double vlo, vhi, vtop;
    Choice out{NAN, NAN};
    const int nc = static_cast<int>(b.EV.size());
    binary_max(imin, nc, ilo, ihi, imid, imid1, vlo, vhi, vtop, b.w, b.K.data(), b.EV.data(), &out.value, &out.index);
    return out;
}

// The two searches have separate expected indices because they may settle on different candidates,
// as on ties. Values are compared through sameValue since a chosen candidate can be NaN, which
// EXPECT_EQ would reject even against NaN.
void expectChoices(const std::vector<MaximiserCase>& cases)
{
    for (const MaximiserCase& c : cases) {
        const Bracket b(c.F);
        const Choice g = gridMax(b, 0);
        const Choice s = binaryMax(b, 0);
        EXPECT_EQ(g.index, c.grid) << ::testing::PrintToString(c.F);
        EXPECT_EQ(s.index, c.binary) << ::testing::PrintToString(c.F);
        EXPECT_PRED2(sameValue, g.value, b.value(c.grid)) << ::testing::PrintToString(c.F);
        EXPECT_PRED2(sameValue, s.value, b.value(c.binary)) << ::testing::PrintToString(c.F);
    }
}

TEST(Maximisers, CandidateSequences) { expectChoices(maximiserCases()); }

TEST(Maximisers, NaNCandidatesAreKeptWhereNoComparisonRejectsThem) { expectChoices(nanCandidateCases()); }

TEST(Maximisers, ChoiceIsOffsetByTheStartOfTheBracket)
{
    // The best value 3 is tied at offsets 2 and 3. The grid search keeps the first, 5 + 2 = 7, and
    // the bisection the second, 5 + 3 = 8, while the values are looked up by the bare offsets.
    const Bracket b({1, 2, 3, 3, 2}, 5);
    const Choice g = gridMax(b, 5);
    const Choice s = binaryMax(b, 5);
    EXPECT_EQ(g.index, 7.0);
    EXPECT_EQ(s.index, 8.0);
    EXPECT_EQ(g.value, b.value(2));
    EXPECT_EQ(s.value, b.value(3));
}

// On strictly single-peaked candidates both find the peak, wherever it lies,
// for every bracket size.
TEST(Maximisers, AgreeOnSinglePeakedBrackets)
{
    for (int nc = 1; nc <= 40; ++nc) {
        for (int peak = 0; peak < nc; ++peak) {
            std::vector<double> F(nc);
            // The fall is steeper than the rise: nc = 5 with peak = 2 gives -2, -1, 0, -1.5, -3.
            // Neighbours never tie, so the tie rules of the two searches cannot part them.
            for (int m = 0; m < nc; ++m)
                F[m] = -std::fabs(m - peak) * (m < peak ? 1.0 : 1.5);
            const Bracket b(F);
            const Choice g = gridMax(b, 0);
            const Choice s = binaryMax(b, 0);
            ASSERT_EQ(g.index, peak) << "nc " << nc;
            ASSERT_EQ(s.index, peak) << "nc " << nc;
            ASSERT_EQ(s.value, g.value) << "nc " << nc;
        }
    }
}

}  // namespace
