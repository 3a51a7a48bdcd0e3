// vfi-analyse end to end on a pair the small-grid vfi-solution wrote: the
// files it writes, a reproducible simulation, and the pairs it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pairfiles.h"
#include "programRun.h"
#include "resources.h"

namespace {

using json = nlohmann::json;

// Opening the stream replaces whatever the file held, and it closes on return, so a program
// started next reads exactly this text. Binary mode keeps the bytes, which the checksums depend
// on.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives the hash as text in the form the JSON files record it: 16 lower-case hex digits padded
// with zeros, so a hash of 0xab becomes 00000000000000ab.
std::string checksumOf(const std::string& text)
{
    // Sixteen digits and the terminating null.
    char hex[17];
    std::snprintf(
        hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(fnv1a64(reinterpret_cast<const unsigned char*>(text.data()), text.size())));
    return hex;
}

// A pair written by the small-grid vfi-solution with the given solver.
void writePair(const ScratchDir& dir, const std::string& name, const std::string& solver = "host")
{
    // The solver is told only the CSV's name; the tests then find the JSON beside it under the
    // same stem. A failed ASSERT returns from this helper alone, not from the test that called it.
    const ProgramRun run = runProgram(VFI_SOLUTION_SMALL_PROGRAM, {"--solver", solver, "-o", dir.file(name + ".csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

TEST(Analyse, WritesDistributionMomentsAndImpulseResponsesBesideThePair)
{
    ScratchDir dir;
    writePair(dir, "sol");
    const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, {dir.file("sol.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Stationary distribution: sparse LU"), std::string::npos) << run.out;
    const json doc = json::parse(readFile(dir.file("sol.analysis.json")));
    EXPECT_EQ(doc["program"], "vfi-analyse");
    EXPECT_EQ(doc["chain"]["recurrent_classes"], 1);
    EXPECT_LE(doc["distribution"]["residual_l1"].get<double>(), 1e-14);
    EXPECT_LE(doc["distribution"]["error_bound_l1"].get<double>(), 1e-10);
    for (const char* q : {"k", "y", "c", "i", "z", "log_z"})
        for (const char* stat : {"mean", "sd", "autocorrelation", "correlation_with_output"})
            EXPECT_TRUE(doc["moments"][q][stat].is_number()) << q << " " << stat;

    const std::vector<std::string> rows = linesOf(readFile(dir.file("sol.distribution.csv")));
    ASSERT_EQ(rows.size(), 1u + 64 * 4);
    EXPECT_EQ(rows[0], "k_index,k,z_index,z,mass");
    double sum = 0;
    for (std::size_t r = 1; r < rows.size(); ++r)
        sum += std::stod(rows[r].substr(rows[r].rfind(',') + 1));
    EXPECT_NEAR(sum, 1, 1e-12);

    const std::vector<std::string> irf = linesOf(readFile(dir.file("sol.irf.csv")));
    ASSERT_EQ(irf.size(), 1u + 201);
    EXPECT_EQ(irf[0], "t,k,y,c,i,z");
    EXPECT_EQ(doc["impulse_response"]["units"], "% deviation of the expected value from its stationary mean");
    EXPECT_FALSE(doc["impulse_response"].contains("quantity_units"));
    // The analysis records each file it wrote with its checksum.
    for (const json& f : doc["files"])
        EXPECT_EQ(f["fnv1a64"], checksumOf(readFile(f["path"].get<std::string>()))) << f["path"];

    // Named by its CSV, with an output prefix and the other shock.
    const ProgramRun again = runProgram(
        VFI_ANALYSE_PROGRAM, {dir.file("sol.csv"), "-o", dir.file("down"), "--shock", "down", "--periods", "5"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(linesOf(readFile(dir.file("down.irf.csv"))).size(), 1u + 6);
}

// Log productivity's moments under the stationary distribution are those of
// the solve's chain: Rouwenhorst's matches the process's autocorrelation rho
// and variance sigma^2/(1 - rho^2); Tauchen's at nz 4 is far more persistent.
// The level's autocorrelation differs from the log's only by exp's curvature.
TEST(Analyse, LogProductivityHasTheChainsAutocorrelation)
{
    const double rho = 0.95, sigma = 0.005;
    const double sdLog = sigma / std::sqrt(1 - rho * rho);
    const struct {
        const char* method;
        double least, most;  // log z's autocorrelation
    } cases[] = {{"rouwenhorst", rho - 1e-12, rho + 1e-12}, {"tauchen", 0.998, 0.9985}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ScratchDir dir;
        const ProgramRun solve =
            runProgram(VFI_SOLUTION_SMALL_PROGRAM, {"--set", std::string("shock_discretisation=") + c.method, "--set",
                                                    "rho=0.95", "--set", "sigma=0.005", "-o", dir.file("sol.csv")});
        ASSERT_EQ(solve.exitCode, 0) << solve.err;
        const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, {dir.file("sol.json")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("\nlnz "), std::string::npos) << run.out;
        const json moments = json::parse(readFile(dir.file("sol.analysis.json")))["moments"];
        const double logAutocorrelation = moments["log_z"]["autocorrelation"].get<double>();
        EXPECT_GE(logAutocorrelation, c.least);
        EXPECT_LE(logAutocorrelation, c.most);
        EXPECT_NEAR(moments["z"]["autocorrelation"].get<double>(), logAutocorrelation, 1e-4);
        if (std::string(c.method) == "rouwenhorst") {
            EXPECT_NEAR(moments["log_z"]["sd"].get<double>(), sdLog, 1e-12);
            EXPECT_NEAR(moments["log_z"]["mean"].get<double>(), 0.0, 1e-14);
        }
    }
}

TEST(Analyse, TheSameSeedWritesTheSameSimulation)
{
    ScratchDir dir;
    writePair(dir, "sol");
    std::string first;
    for (const char* prefix : {"a", "b"}) {
        const ProgramRun run = runProgram(
            VFI_ANALYSE_PROGRAM, {dir.file("sol.json"), "-o", dir.file(prefix), "--simulate", "5000", "--seed", "42"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Despite its name, path holds the simulation's text, so the comparison below covers every
        // byte of the file.
        const std::string path = readFile(dir.file(std::string(prefix) + ".simulation.csv"));
        ASSERT_EQ(linesOf(path).size(), 5001u);
        EXPECT_EQ(linesOf(path)[0], "t,z_index,k_index,k,z,y,c,i");
        // The first run sets the reference and the second is compared with it. The two differ only
        // in their output prefix.
        if (first.empty())
            first = path;
        else
            EXPECT_EQ(path, first);
    }
    const json doc = json::parse(readFile(dir.file("a.analysis.json")));
    EXPECT_EQ(doc["simulation"]["seed"], 42);
    EXPECT_EQ(doc["simulation"]["generator"], "std::mt19937_64");
    EXPECT_TRUE(doc["simulation"]["sample_moments"]["k"]["mean"].is_number());
}

// One way to spoil a good pair and the answer expected. The name appears only in failure messages;
// spoil runs after both pairs are written and before vfi-analyse starts.
struct Refusal {
    const char* name;
    // Changes the pair in dir (sol.csv, sol.json; other.csv, other.json from the device solver).
    std::function<void(const ScratchDir&)> spoil;
    const char* input;      // what vfi-analyse is given
    const char* complaint;  // part of the message
};

// Records the size and checksum of the changed CSV in the JSON, so that the pair agrees again and
// the refusal has to come from a check of the contents. Without this, such a case would stop at
// the checksum.
std::string withChecksum(const std::string& jsonText, const std::string& csv)
{
    json doc = json::parse(jsonText);
    doc["csv"]["bytes"] = csv.size();
    doc["csv"]["fnv1a64"] = checksumOf(csv);
    return doc.dump(2);
}

TEST(Analyse, RefusesPairsThatAreNotWholeOrNotTogether)
{
    const Refusal cases[] = {
        {"truncated CSV",
         [](const ScratchDir& d) {
             const std::string csv = readFile(d.file("sol.csv"));
             // Searching back from the character before the final newline finds the newline that
             // ends the row before the last, and + 1 keeps it. From "h\na\nb\n", of size 6, the
             // search starts at 4, finds 3 and leaves "h\na\n": whole rows, one too few.
             writeFile(d.file("sol.csv"), csv.substr(0, csv.rfind('\n', csv.size() - 2) + 1));
         },
         "sol.json", "does not match"},
        {"edited CSV",
         [](const ScratchDir& d) {
             std::string csv = readFile(d.file("sol.csv"));
             // Turns a field of 0 into 1 in place. The file keeps its length, so the byte count
             // still agrees and only the checksum can tell.
             const auto at = csv.find(",0,", 200);
             csv[at + 1] = '1';
             writeFile(d.file("sol.csv"), csv);
         },
         "sol.json", "does not match"},
        {"CSV of another solve",
         [](const ScratchDir& d) { writeFile(d.file("sol.csv"), readFile(d.file("other.csv"))); }, "sol.csv",
         "does not match"},
        {"rows out of order, checksum redone",
         [](const ScratchDir& d) {
             std::vector<std::string> rows = linesOf(readFile(d.file("sol.csv")));
             // Row 0 is the header, so these are two data rows. Each stays intact; only their
             // order no longer follows the states.
             std::swap(rows[5], rows[6]);
             std::string csv;
             for (const std::string& r : rows)
                 csv += r + "\n";
             writeFile(d.file("sol.csv"), csv);
             writeFile(d.file("sol.json"), withChecksum(readFile(d.file("sol.json")), csv));
         },
         "sol.json", "where state"},
        {"policy edited, checksum redone",
         [](const ScratchDir& d) {
             std::vector<std::string> rows = linesOf(readFile(d.file("sol.csv")));
             std::string& r = rows[10];
             // policy_index is the sixth field.
             std::size_t at = 0;
             // Each turn moves just past the next comma, so after five turns at is the start of
             // the sixth field. In "a,b,c,d,e,7" it ends at 10, and the insertion below turns 7
             // into 17.
             for (int f = 0; f < 5; ++f)
                 at = r.find(',', at) + 1;
             r.insert(at, "1");
             std::string csv;
             for (const std::string& row : rows)
                 csv += row + "\n";
             writeFile(d.file("sol.csv"), csv);
             writeFile(d.file("sol.json"), withChecksum(readFile(d.file("sol.json")), csv));
         },
         "sol.json", "policy_index"},
        {"JSON of another program",
         [](const ScratchDir& d) {
             json doc = json::parse(readFile(d.file("sol.json")));
             // The CSV and its recorded checksum stay as they were, so the program name is all
             // there is to object to.
             doc["program"] = "vfi-analyse";
             writeFile(d.file("sol.json"), doc.dump());
         },
         "sol.json", "not by vfi-solution"},
        {"JSON that is not JSON", [](const ScratchDir& d) { writeFile(d.file("sol.json"), "k_index,k\n"); }, "sol.csv",
         "not JSON"},
        {"missing CSV", [](const ScratchDir& d) { std::remove(d.file("sol.csv").c_str()); }, "sol.json", "cannot open"},
    };
    // Each case gets its own directory and fresh pairs, so one case's damage cannot reach the
    // next.
    for (const Refusal& c : cases) {
        ScratchDir dir;
        writePair(dir, "sol");
        // The case that swaps in the CSV of another solve takes it from this pair.
        writePair(dir, "other", "device");
        c.spoil(dir);
        const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, {dir.file(c.input)});
        // A refused pair exits with 1, which keeps it apart from the usage errors, which exit with
        // 2.
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(dir.path), std::string::npos) << c.name << ": the message names the file\n" << run.err;
        // The stream is good only if the file opens, so this checks that a refusal leaves no
        // analysis behind.
        EXPECT_FALSE(std::ifstream(dir.file("sol.analysis.json")).good()) << c.name;
    }
}

TEST(Analyse, ResponseOfAQuantityWithZeroMeanIsInLevels)
{
    // Without depreciation investment's stationary mean is zero: a % deviation
    // from it would be NaN or astronomically large.
    ScratchDir dir;
    const ProgramRun solve = runProgram(VFI_SOLUTION_NO_DEPRECIATION_PROGRAM, {"-o", dir.file("sol.csv"), "--analyse"});
    ASSERT_EQ(solve.exitCode, 0) << solve.err;
    const json doc = json::parse(readFile(dir.file("sol.analysis.json")));
    const json& units = doc["impulse_response"]["quantity_units"];
    EXPECT_EQ(units, json::parse(R"({"k": "percent", "y": "percent", "c": "percent", "i": "level", "z": "percent"})"));
    EXPECT_NE(doc["impulse_response"]["units"].get<std::string>().find("quantity_units"), std::string::npos);
    const std::vector<std::string> rows = linesOf(readFile(dir.file("sol.irf.csv")));
    ASSERT_EQ(rows.size(), 1u + 201);
    for (std::size_t t = 1; t < rows.size(); ++t) {
        std::vector<double> fields;
        std::size_t at = 0;
        for (std::size_t comma; (comma = rows[t].find(',', at)) != std::string::npos; at = comma + 1)
            fields.push_back(std::stod(rows[t].substr(at, comma - at)));
        fields.push_back(std::stod(rows[t].substr(at)));
        ASSERT_EQ(fields.size(), 6u) << rows[t];
        // Investment moves by at most the capital grid's span, and output is still in %.
        EXPECT_TRUE(std::isfinite(fields[4]) && std::fabs(fields[4]) < 100) << rows[t];
        EXPECT_GT(fields[2], 0) << rows[t];
    }
}

struct OutputCase {
    const char* name;
    std::function<void(const ScratchDir&)> prepare;  // beside sol.csv, sol.json
    std::vector<std::string> args;                   // names in the scratch directory, and -o
    int exitCode;
    const char* expected;  // a file that must exist (exit 0) or part of the message (exit 1)
};

TEST(Analyse, OutputsGoWhereAskedAndNeverOverTheSolution)
{
    const OutputCase cases[] = {
        {"a directory named with a slash takes the input's name",
         [](const ScratchDir& d) { ASSERT_EQ(mkdir(d.file("out").c_str(), 0755), 0); },
         {"sol.json", "-o", "out/"},
         0,
         "out/sol.analysis.json"},
        {"an existing directory without the slash too",
         [](const ScratchDir& d) { ASSERT_EQ(mkdir(d.file("out").c_str(), 0755), 0); },
         {"sol.csv", "-o", "out"},
         0,
         "out/sol.irf.csv"},
        {"a prefix whose outputs are the input pair",
         [](const ScratchDir& d) {
             ASSERT_EQ(std::rename(d.file("sol.csv").c_str(), d.file("r.irf.csv").c_str()), 0);
             ASSERT_EQ(std::rename(d.file("sol.json").c_str(), d.file("r.irf.json").c_str()), 0);
         },
         {"r.irf.json", "-o", "r"},
         1,
         "is the solution's own"},
        {"an output that is a hard link of the input's JSON",
         [](const ScratchDir& d) { ASSERT_EQ(link(d.file("sol.json").c_str(), d.file("x.analysis.json").c_str()), 0); },
         {"sol.json", "-o", "x"},
         1,
         "is the solution's own"},
    };
    for (const OutputCase& c : cases) {
        ScratchDir dir;
        writePair(dir, "sol");
        c.prepare(dir);
        std::vector<std::string> args;
        for (std::size_t a = 0; a < c.args.size(); ++a)
            args.push_back(c.args[a] == "-o" ? c.args[a] : dir.file(c.args[a]));
        const std::vector<std::string> before = dir.entries();
        std::vector<std::string> contents;
        for (const std::string& name : before)
            contents.push_back(readFile(dir.file(name)));
        const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
        if (c.exitCode == 0) {
            EXPECT_TRUE(std::ifstream(dir.file(c.expected)).good()) << c.name << "\n" << run.out;
            EXPECT_NE(run.out.find(dir.file(c.expected)), std::string::npos) << c.name << "\n" << run.out;
        } else {
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.name << "\n" << run.err;
            // Nothing written, nothing replaced.
            ASSERT_EQ(dir.entries(), before) << c.name;
            for (std::size_t f = 0; f < before.size(); ++f)
                EXPECT_EQ(readFile(dir.file(before[f])), contents[f]) << c.name << ": " << before[f];
        }
    }
}

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

TEST(Analyse, PathsThatAreNotUtf8AreRecordedByteForByte)
{
    // A Latin-1 name: "café" with e-acute as the single byte 0xE9.
    ScratchDir dir;
    const std::string name = "caf\xe9";
    const ProgramRun run = runProgram(VFI_SOLUTION_SMALL_PROGRAM, {"-o", dir.file(name + ".csv"), "--analyse"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json doc = json::parse(readFile(dir.file(name + ".analysis.json")));
    EXPECT_EQ(bytesOfHex(doc["solution"]["csv_hex"]), dir.file(name + ".csv"));
    EXPECT_EQ(bytesOfHex(doc["solution"]["json_hex"]), dir.file(name + ".json"));
    EXPECT_EQ(doc["solution"]["csv"], dir.file("caf\uFFFD.csv"));
    ASSERT_EQ(doc["files"].size(), 2u);
    for (const json& f : doc["files"])
        EXPECT_EQ(f["fnv1a64"], checksumOf(readFile(bytesOfHex(f["path_hex"])))) << f;
    // The same analysis on its own, and the plot of it, which finds the files by their bytes.
    const ProgramRun again = runProgram(VFI_ANALYSE_PROGRAM, {dir.file(name + ".json"), "-o", dir.file("again")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(json::parse(readFile(dir.file("again.analysis.json")))["files"][0].contains("path_hex"));
#ifdef VFI_HAVE_MATPLOTLIB
    const ProgramRun plot = runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_ANALYSIS_SCRIPT, dir.file(name + ".analysis.json")});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    EXPECT_EQ(readFile(dir.file(name + ".analysis.png")).substr(1, 3), "PNG");
#endif
}

std::string withSetting(const std::string& jsonText, const char* name, const json& value)
{
    json doc = json::parse(jsonText);
    doc["settings"][name] = value;
    return doc.dump(2);
}

// Row 1 (state (0, 0)) saving the capital grid's last point: a choice no
// solve makes, written consistently (k_next, consumption and checksum agree).
void overspendAtTheFirstState(const ScratchDir& d)
{
    std::vector<std::string> rows = linesOf(readFile(d.file("sol.csv")));
    const std::vector<std::string> last = [&] {
        std::vector<std::string> f;
        std::stringstream row(rows.back());
        for (std::string field; std::getline(row, field, ',');)
            f.push_back(field);
        return f;
    }();
    std::vector<std::string> f;
    std::stringstream row(rows[1]);
    for (std::string field; std::getline(row, field, ',');)
        f.push_back(field);
    const json doc = json::parse(readFile(d.file("sol.json")));
    const double kNext = std::stod(last[1]);
    const double c = resourcesOf(std::stod(f[1]), std::stod(f[3]), doc["settings"]["alpha"].get<double>(),
                                 doc["settings"]["delta"].get<double>()) -
                     kNext;
    char text[64];
    f[5] = last[0];
    std::snprintf(text, sizeof text, "%.17g", kNext);
    f[6] = text;
    std::snprintf(text, sizeof text, "%.17g", c);
    f[7] = text;
    rows[1] = f[0];
    for (std::size_t i = 1; i < f.size(); ++i)
        rows[1] += "," + f[i];
    std::string csv;
    for (const std::string& r : rows)
        csv += r + "\n";
    writeFile(d.file("sol.csv"), csv);
    writeFile(d.file("sol.json"), withChecksum(readFile(d.file("sol.json")), csv));
}

// Pairs that are whole and consistent but that no solve could have written:
// integers beyond an int, settings outside the model's domain, a grid larger
// than the CSV can hold, a policy that consumes more than there is.
TEST(Analyse, RefusesPairsNoSolveCouldHaveWritten)
{
    const auto setting = [](const char* name, json value) {
        return [name, value](const ScratchDir& d) {
            writeFile(d.file("sol.json"), withSetting(readFile(d.file("sol.json")), name, value));
        };
    };
    const Refusal cases[] = {
        {"nk of 2^32 + 64", setting("nk", 4294967360u), "sol.json", "nk=\"4294967360\" is refused: it must fit an int"},
        {"nz of -2^32 + 4", setting("nz", -4294967292LL), "sol.json",
         "nz=\"-4294967292\" is refused: it must fit an int"},
        {"rho 1", setting("rho", 1.0), "sol.json",
         "settings.rho = 1.0 is refused: rho must lie strictly between -1 and 1, and 1 - rho*rho be positive"},
        {"beta 2", setting("beta", 2.0), "sol.json",
         "settings.beta = 2.0 is refused: beta must lie strictly between 0"},
        {"nz 1", setting("nz", 1), "sol.json", "settings.nz = 1 is refused: nz must be at least 2"},
        {"maxtype of two letters", setting("maxtype", "bg"), "sol.json",
         "settings.maxtype = \"bg\" is refused: maxtype must be g or b"},
        {"nk edited to 2^28", setting("nk", 1 << 28), "sol.json",
         "settings.nk * settings.nz = 1073741824 states, more than"},
        {"consumption not positive", overspendAtTheFirstState, "sol.json", "row 1 (line 2): consumption -"},
    };
    for (const Refusal& c : cases) {
        ScratchDir dir;
        writePair(dir, "sol");
        c.spoil(dir);
        const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, {dir.file(c.input)});
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_FALSE(std::ifstream(dir.file("sol.analysis.json")).good()) << c.name;
    }
}

// Memory that runs out ends the run with a message, not an abort: a long
// simulation under a limit on the address space.
TEST(Analyse, OutOfMemoryEndsWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#endif
    ScratchDir dir;
    writePair(dir, "sol");
    const ProgramRun run = runProgram("/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", VFI_ANALYSE_PROGRAM,
                                                  "--simulate", "100000000", dir.file("sol.json")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("vfi-analyse: out of memory analysing " + dir.file("sol.json") +
                           " (256 states, 100000000 periods simulated)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::ifstream(dir.file("sol.analysis.json")).good());
}

// Idle threads wait passively unless the user chose how (GNU OpenMP shows
// its spin count with OMP_DISPLAY_ENV=verbose; 0 is passive waiting).
TEST(Analyse, IdleThreadsWaitPassivelyUnlessTheUserChose)
{
    const struct {
        const char* environment;
        const char* spinCount;
    } cases[] = {{"", "'0'"}, {"OMP_WAIT_POLICY=active", "'30000000000'"}, {"GOMP_SPINCOUNT=12345", "'12345'"}};
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(
            "/bin/sh", {"-c",
                        std::string("unset OMP_WAIT_POLICY GOMP_SPINCOUNT; exec env OMP_DISPLAY_ENV=verbose ") +
                            c.environment + " \"$0\" --help",
                        VFI_ANALYSE_PROGRAM});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Usage: vfi-analyse"), std::string::npos) << run.out;
        std::string last;
        for (const std::string& line : linesOf(run.err))
            if (line.find("GOMP_SPINCOUNT = ") != std::string::npos)
                last = line;
        if (last.empty())
            GTEST_SKIP() << "the OpenMP runtime does not show its spin count";
        EXPECT_EQ(last.substr(last.find("= ") + 2), c.spinCount) << c.environment << "\n" << run.err;
    }
}

TEST(Analyse, UsageErrorsExitWithTwo)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--periods", "0", "x.json"},
                                                 {"--shock", "sideways", "x.json"},
                                                 {"--simulate", "-5", "x.json"},
                                                 {"--simulate", "100000001", "x.json"},
                                                 {"a.json", "b.json"},
                                                 {"--frobnicate", "x.json"}}) {
        const ProgramRun run = runProgram(VFI_ANALYSE_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("Try 'vfi-analyse --help'"), std::string::npos) << run.err;
    }
}

TEST(Analyse, PlotCommandDrawsTheResultAndRefusesEditedFiles)
{
#ifndef VFI_HAVE_MATPLOTLIB
    // Leaves the test at once, though the rest is still compiled. VFI_PLOT_PYTHON has to be a
    // string literal to join the text before it.
    GTEST_SKIP() << "no matplotlib for " VFI_PLOT_PYTHON;
#endif
    ScratchDir dir;
    writePair(dir, "sol");
    ASSERT_EQ(runProgram(VFI_ANALYSE_PROGRAM, {dir.file("sol.json")}).exitCode, 0);
    const ProgramRun plot =
        runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_ANALYSIS_SCRIPT, dir.file("sol.analysis.json"), "-o", dir.file("p.png")});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    // A PNG file starts with one non-text byte followed by these three letters.
    EXPECT_EQ(readFile(dir.file("p.png")).substr(1, 3), "PNG");
    std::string irf = readFile(dir.file("sol.irf.csv"));
    // The last character is the newline, so this changes the final digit of the last value. The
    // choice between 1 and 2 makes sure it differs: 0.57 becomes 0.51, and 0.51 becomes 0.52.
    irf[irf.size() - 2] = irf[irf.size() - 2] == '1' ? '2' : '1';
    writeFile(dir.file("sol.irf.csv"), irf);
    const ProgramRun refused =
        runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_ANALYSIS_SCRIPT, dir.file("sol.analysis.json"), "-o", dir.file("q.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("does not match"), std::string::npos) << refused.err;
}

TEST(Analyse, VfiSolutionAnalysesWhatItWrote)
{
    ScratchDir dir;
    const ProgramRun run = runProgram(VFI_SOLUTION_SMALL_PROGRAM, {"-o", dir.file("sol.csv"), "--analyse"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Stationary distribution"), std::string::npos) << run.out;
    const json doc = json::parse(readFile(dir.file("sol.analysis.json")));
    // The analysis records the path exactly as it was given to -o.
    EXPECT_EQ(doc["solution"]["csv"], dir.file("sol.csv"));
    // Without -o there is no written pair to analyse, so this counts as a usage error.
    const ProgramRun withoutFile = runProgram(VFI_SOLUTION_SMALL_PROGRAM, {"--analyse"});
    EXPECT_EQ(withoutFile.exitCode, 2) << withoutFile.err;
}

}  // namespace
