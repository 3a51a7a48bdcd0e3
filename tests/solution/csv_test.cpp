// The CSV on disk: read back, it gives the solver's arrays bit for bit, and
// its columns agree with each other and with the Bellman equation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "solution.h"
#include "testSupport.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One converged solve on the small grid, shared by the tests of this file.
class SolvedCsv : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const int n = nk * nz;
        V.assign(n, 0.0);
        G.assign(n, 0.0);
        SolveRequest request;
        request.returnGrids = true;
        SolveResult result;
        vfiCPU(V.data(), G.data(), &request, &result);
        K = result.K;
        Z = result.Z;
        P = result.P;
        E.resize(n);
        euler = eulerErrors(buildSettings, K.data(), Z.data(), P.data(), G.data(), E.data());
    }
    // Writes the arrays through the program's own path: the atomic write of the CSV.
    void writeAndRead(const std::vector<double>& values, SolutionCsv& csv)
    {
        std::string error;
        ASSERT_TRUE(writeFilesTogether({{path,
                                         [&](std::FILE* out, const std::vector<FileDigest>&) {
                                             return writeSolutionCsv(out, buildSettings, K.data(), Z.data(),
                                                                     values.data(), G.data(), E.data());
                                         }}},
                                       error))
            << error;
        ASSERT_TRUE(readSolutionCsv(path, csv));
        ASSERT_EQ(csv.value.size(), static_cast<size_t>(nk * nz));
    }
    static std::vector<double> V, G, K, Z, P, E;
    static EulerErrors euler;
    ScratchDir dir;
    std::string path = dir.file("solution.csv");
};
std::vector<double> SolvedCsv::V, SolvedCsv::G, SolvedCsv::K, SolvedCsv::Z, SolvedCsv::P, SolvedCsv::E;
EulerErrors SolvedCsv::euler;

// The per-state Euler errors are the ones the summary is made of: a number
// for each state that enters it, NaN for the others, the worst one the maximum.
TEST_F(SolvedCsv, PerStateEulerErrorsMakeUpTheSummary)
{
    int entered = 0;
    double worst = -INFINITY;
    for (double e : E) {
        if (std::isnan(e))
            continue;
        ++entered;
        worst = std::max(worst, e);
    }
    EXPECT_EQ(entered, euler.interior);
    EXPECT_LT(entered, nk * nz);  // the corners do not enter
    EXPECT_EQ(worst, euler.maxLog10);
    EXPECT_EQ(E[euler.maxCapital * nz + euler.maxProductivity], euler.maxLog10);
}

TEST_F(SolvedCsv, RoundTripsTheSolverArraysExactly)
{
    SolutionCsv csv;
    writeAndRead(V, csv);
    EXPECT_EQ(csv.header, "k_index,k,z_index,z,value,policy_index,k_next,consumption,euler_error_log10");
    int mismatches = 0;
    for (int i = 0; i < nk; ++i) {
        for (int j = 0; j < nz; ++j) {
            const int s = i * nz + j;
            const bool ok = csv.kIndex[s] == i && csv.zIndex[s] == j && sameBits(csv.k[s], K[i]) &&
                            sameBits(csv.z[s], Z[j]) && sameBits(csv.value[s], V[s]) &&
                            static_cast<double>(csv.policyIndex[s]) == G[s] &&
                            sameBits(csv.kNext[s], K[csv.policyIndex[s]]) &&
                            (sameBits(csv.eulerLog10[s], E[s]) || (std::isnan(csv.eulerLog10[s]) && std::isnan(E[s])));
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "row of state (" << i << ", " << j << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// %.17g is what makes this hold; fewer digits lose the last bits of some of these.
TEST_F(SolvedCsv, RoundTripsAwkwardDoublesExactly)
{
    std::vector<double> values(nk * nz);
    const double awkward[] = {0.1,
                              1.0 / 3.0,
                              -2.0 / 3.0,
                              std::nextafter(1.0, 2.0),
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              -0.0,
                              -19.375625129964501,
                              std::nextafter(-19.375625129964501, 0.0)};
    const int count = sizeof awkward / sizeof awkward[0];
    for (int s = 0; s < nk * nz; ++s)
        values[s] = awkward[s % count];
    SolutionCsv csv;
    writeAndRead(values, csv);
    for (int s = 0; s < nk * nz; ++s)
        ASSERT_TRUE(sameBits(csv.value[s], values[s]))
            << "state " << s << ": wrote " << values[s] << ", read " << csv.value[s];
}

// Every number as printf's "%.17g" (and "%d") writes it, the characters the
// CSV has always had: awkward values, the ones that are not finite, and
// doubles of random bits of every exponent.
TEST_F(SolvedCsv, WritesEveryNumberAsPrintfWritesIt)
{
    std::vector<double> values(nk * nz), errors(E);
    const double special[] = {0.0,
                              -0.0,
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              INFINITY,
                              -INFINITY,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              1e16,
                              1e17,
                              123456789012345678.0,
                              1e-5,
                              0.0001,
                              0.1,
                              5e-324};
    std::uint64_t bits = 0x9e3779b97f4a7c15u;
    for (int s = 0; s < nk * nz; ++s) {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double random;
        std::memcpy(&random, &bits, sizeof random);
        values[s] = s < 16 ? special[s] : random;
        errors[s] = s < 16 ? special[15 - s] : std::ldexp(static_cast<double>(bits >> 11), -60);
    }
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&text, &size);
    ASSERT_NE(memory, nullptr);
    ASSERT_TRUE(writeSolutionCsv(memory, buildSettings, K.data(), Z.data(), values.data(), G.data(), errors.data()));
    ASSERT_EQ(std::fclose(memory), 0);
    const std::string written(text, size);
    std::free(text);
    std::string expected = std::string(solutionCsvColumns) + "\n";
    char row[512];
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nz; ++j) {
            const int s = i * nz + j, g = static_cast<int>(G[s]);
            const double c = resources(buildSettings, K[i], Z[j]) - K[g];
            std::snprintf(row, sizeof row, "%d,%.17g,%d,%.17g,%.17g,%d,%.17g,%.17g,%.17g\n", i, K[i], j, Z[j],
                          values[s], g, K[g], c, errors[s]);
            expected += row;
        }
    EXPECT_TRUE(written == expected);
    const std::vector<std::string> got = linesOf(written), want = linesOf(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t line = 0, shown = 0; line < got.size() && shown < 5; ++line)
        if (got[line] != want[line]) {
            ++shown;
            ADD_FAILURE() << "line " << line << ": " << got[line] << "\n  printf: " << want[line];
        }
}

// Each row is a state, a choice and its consequences: next capital plus
// consumption uses up the resources, and the value is that consumption's
// utility plus the discounted expected value of the rows it leads to.
TEST_F(SolvedCsv, ColumnsAgreeWithTheModel)
{
    SolutionCsv csv;
    writeAndRead(V, csv);
    double worstBudget = 0.0, worstBellman = 0.0;
    for (int s = 0; s < nk * nz; ++s) {
        const double k = csv.k[s], z = csv.z[s], c = csv.consumption[s];
        const double resources = z * std::pow(k, alpha) + (1.0 - delta) * k;
        ASSERT_GT(c, 0.0) << "state " << s;
        worstBudget = std::max(worstBudget, std::fabs(csv.kNext[s] + c - resources) / resources);

        const long g = csv.policyIndex[s], j = csv.zIndex[s];
        double expected = 0.0;
        for (int jn = 0; jn < nz; ++jn)
            expected += P[j * nz + jn] * csv.value[g * nz + jn];
        const double bellman = std::pow(c, 1.0 - eta) / (1.0 - eta) + beta * expected;
        worstBellman = std::max(worstBellman, std::fabs(csv.value[s] - bellman));
    }
    EXPECT_LT(worstBudget, 1e-14);
    // A converged solve: one more step moves no value by more than the tolerance.
    EXPECT_LT(worstBellman, 10 * tol);
}

}  // namespace
