// The metadata document: valid JSON whose numbers are the settings this
// program was linked with, to the last bit, and the run's own figures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "solution.h"

namespace {

using json = nlohmann::json;

// Checks the JSON text that metadataJson builds from a run record, the two grids and the
// transition matrix. SetUp gives each fixture test grids from the program's own functions and a
// record of invented figures; a test may then alter the record or P, and parses the text back to
// compare it with what went in. Alterations have to come before the metadataJson call, or the
// document would not show them. The timestamp test needs none of this state and stands alone.
class Metadata : public ::testing::Test {
protected:
    void SetUp() override
    {
        K.resize(nk);
        Z.resize(nz);
        P.resize(nz * nz);
        // ar1 has to run before kGrid, which is handed the Z that ar1 fills.
        ar1(tauchen_width, Z.data(), P.data());
        kGrid(Z.data(), K.data());
        run.settings = chosenFromBuild(buildSettings, buildTolGiven);
        run.solver = Solver::device;
        // JSON needs the quotes and the backslash escaped; quotes written raw would end the string
        // early and make json::parse throw.
        run.device = "a \"quoted\" device\\name";
        run.steps = 1323;
        run.converged = true;
        run.change = -1.5979395584508893e-10;
        run.wallSeconds = 0.125;
        // No solve stands behind these figures. They differ from one another, so a document that
        // swaps two of them fails.
        run.euler.interior = 250;
        run.euler.maxLog10 = -1.17;
        run.euler.meanLog10 = -3.55;
        run.euler.maxCapital = 7;
        run.euler.maxProductivity = 3;
        run.euler.resolutionLog10 = -1.2;
    }
    std::vector<double> K, Z, P;
    RunRecord run;
};

// EXPECT_EQ allows no tolerance on doubles, so a setting passes only if it is written with enough
// digits (17 significant ones always suffice) to parse back to the same double.
TEST_F(Metadata, HoldsEverySettingExactly)
{
    const json doc = json::parse(metadataJson(run, K.data(), Z.data(), P.data()));
    const json& s = doc.at("settings");
    EXPECT_EQ(s.at("eta").get<double>(), eta);
    EXPECT_EQ(s.at("beta").get<double>(), beta);
    EXPECT_EQ(s.at("alpha").get<double>(), alpha);
    EXPECT_EQ(s.at("delta").get<double>(), delta);
    EXPECT_EQ(s.at("mu").get<double>(), mu);
    EXPECT_EQ(s.at("rho").get<double>(), rho);
    EXPECT_EQ(s.at("sigma").get<double>(), sigma);
    EXPECT_EQ(s.at("tol").get<double>(), tol);
    EXPECT_EQ(s.at("block_size").get<int>(), block_size);
    EXPECT_EQ(s.at("nk").get<int>(), nk);
    EXPECT_EQ(s.at("nz").get<int>(), nz);
    // maxtype is a single character; the document must hold it as a string of length one, not as a
    // character code.
    EXPECT_EQ(s.at("maxtype").get<std::string>(), std::string(1, maxtype));
    EXPECT_EQ(s.at("howard").get<int>(), howard);
    EXPECT_EQ(s.at("maxsteps").get<int>(), maxsteps);
    EXPECT_EQ(s.at("device_search").get<std::string>(), device_search);
    EXPECT_EQ(s.at("tauchen_width").get<double>(), tauchen_width);
    EXPECT_EQ(s.at("shock_discretisation"), shock_discretisation);
    // One for each field compared above: a setting added to the document fails here until it gets
    // its own check.
    EXPECT_EQ(s.size(), 17u);
}

TEST_F(Metadata, HoldsTheGridAndTheRun)
{
    const json doc = json::parse(metadataJson(run, K.data(), Z.data(), P.data()));
    EXPECT_EQ(doc.at("solver"), "device");
    EXPECT_EQ(doc.at("device"), run.device);  // escaped on the way out, intact on the way in
    EXPECT_EQ(doc.at("grid").at("k_min").get<double>(), K[0]);
    EXPECT_EQ(doc.at("grid").at("k_max").get<double>(), K[nk - 1]);
    EXPECT_EQ(doc.at("grid").at("z_min").get<double>(), Z[0]);
    EXPECT_EQ(doc.at("grid").at("z_max").get<double>(), Z[nz - 1]);
    // K[1] - K[0] carries the rounding of both levels, so a step computed another way may differ
    // in the last bits.
    EXPECT_NEAR(doc.at("grid").at("k_step").get<double>(), K[1] - K[0], 1e-12);
    EXPECT_EQ(doc.at("solve").at("converged"), true);
    EXPECT_EQ(doc.at("solve").at("steps"), 1323);
    EXPECT_EQ(doc.at("solve").at("change").get<double>(), run.change);
    EXPECT_EQ(doc.at("solve").at("wall_time_seconds").get<double>(), 0.125);
    const json& e = doc.at("euler_errors");
    EXPECT_EQ(e.at("interior_states"), 250);
    EXPECT_EQ(e.at("max_log10").get<double>(), -1.17);
    EXPECT_EQ(e.at("mean_log10").get<double>(), -3.55);
    EXPECT_EQ(e.at("max_at").at("k_index"), 7);
    EXPECT_EQ(e.at("max_at").at("z_index"), 3);
    EXPECT_EQ(e.at("grid_resolution_log10").get<double>(), -1.2);
    EXPECT_EQ(doc.at("libraries").at("cblas"), VFI_CBLAS_NAME);
    EXPECT_FALSE(doc.at("libraries").at("cblas_package").get<std::string>().empty());
}

// Every entry of P to the last bit, a rounding-level negative one included:
// what a user needs to simulate the chain or find its stationary distribution.
TEST_F(Metadata, HoldsTheTransitionMatrixExactly)
{
    // The last entry of row 0, as P is stored row by row. It is set before the document is built,
    // and a writer that clamped it to zero or rounded it would fail.
    P[nz - 1] = -1.1102230246251565e-16;
    // rows is a copy on purpose: a reference would point into the parsed temporary, which is gone
    // after this statement.
    const json rows = json::parse(metadataJson(run, K.data(), Z.data(), P.data())).at("transition_matrix");
    // The sizes are asserted before indexing, because operator[] on a const json array does not
    // check its bounds.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(nz));
    for (int i = 0; i < nz; ++i) {
        ASSERT_EQ(rows[i].size(), static_cast<std::size_t>(nz)) << "row " << i;
        for (int j = 0; j < nz; ++j)
            EXPECT_EQ(rows[i][j].get<double>(), P[i * nz + j]) << i << "," << j;
    }
}

// What ran, built how, from which source, and when.
TEST_F(Metadata, HoldsTheProgramItsBuildAndTheTimeOfTheRun)
{
    run.deviceWorkers = 3;
    run.finishedUtc = "2026-12-23T04:26:40Z";
    const json doc = json::parse(metadataJson(run, K.data(), Z.data(), P.data()));
    // regex_match must cover the whole string, so a suffix after the third number fails.
    EXPECT_TRUE(std::regex_match(doc.at("version").get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
    const json& source = doc.at("source");
    if (!source.at("commit").is_null()) {
        // A commit may be null, but if present it must be a full hash of 40 lowercase hex digits,
        // not an abbreviated one.
        EXPECT_TRUE(std::regex_match(source.at("commit").get<std::string>(), std::regex("[0-9a-f]{40}")));
    }
    EXPECT_TRUE(source.at("modified").is_boolean());
    EXPECT_EQ(doc.at("finished_utc"), "2026-12-23T04:26:40Z");
    EXPECT_EQ(doc.at("device_workers"), 3);
    EXPECT_FALSE(doc.at("build").at("type").get<std::string>().empty());
#if defined(__SANITIZE_ADDRESS__)
    // The macros describe how this test was compiled, so the test and the code that reports the
    // build need the same sanitizer flags.
    EXPECT_EQ(doc.at("build").at("sanitizers"), "address,undefined");
#elif defined(__SANITIZE_THREAD__)
    EXPECT_EQ(doc.at("build").at("sanitizers"), "thread");
#else
    EXPECT_EQ(doc.at("build").at("sanitizers"), "none");
#endif
}

TEST(UtcTimestamp, IsIsoUtcToTheSecond)
{
    using Clock = std::chrono::system_clock;
    EXPECT_EQ(utcTimestamp(Clock::from_time_t(0)), "1970-01-01T00:00:00Z");
    // The 999 ms must be cut off: rounding to the nearest second would give 04:26:41.
    EXPECT_EQ(utcTimestamp(Clock::from_time_t(1798000000) + std::chrono::milliseconds(999)), "2026-12-23T04:26:40Z");
}

TEST_F(Metadata, HostRunHasNoDeviceAndANaNStaysValidJson)
{
    run.solver = Solver::host;
    run.device = "";
    // JSON has no NaN. A bare nan in the text would make json::parse throw, so null has to stand
    // in for it.
    run.change = NAN;
    run.euler.maxLog10 = NAN;
    const json doc = json::parse(metadataJson(run, K.data(), Z.data(), P.data()));
    EXPECT_TRUE(doc.at("device").is_null());
    EXPECT_TRUE(doc.at("device_workers").is_null());
    EXPECT_TRUE(doc.at("finished_utc").is_null());
    EXPECT_TRUE(doc.at("solve").at("change").is_null());
    EXPECT_TRUE(doc.at("euler_errors").at("max_log10").is_null());
}

// No interior state, no figures: the zeros the record holds are not errors.
TEST_F(Metadata, NoInteriorStateGivesNoEulerFigures)
{
    // Only the interior count can tell the writer that the figures mean nothing, since the
    // record's zeros are ordinary finite numbers.
    run.euler = EulerErrors{};
    const json e = json::parse(metadataJson(run, K.data(), Z.data(), P.data())).at("euler_errors");
    EXPECT_EQ(e.at("interior_states"), 0);
    for (const char* field : {"max_log10", "mean_log10", "max_at", "grid_resolution_log10"})
        EXPECT_TRUE(e.at(field).is_null()) << field;
}

}  // namespace
