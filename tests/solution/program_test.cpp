// vfi-solution as a user runs it: files on disk, the summary, exit codes and
// messages, progress on a terminal only, and the plot command on its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include <unistd.h>

#include "deviceProbe.h"
#include "solution.h"
#include "testSupport.h"

namespace {

using Entries = std::vector<std::string>;
using json = nlohmann::json;

const std::string program = VFI_SOLUTION_PROGRAM;      // configured settings
const std::string small = VFI_SOLUTION_SMALL_PROGRAM;  // nk = 64

// The configured program with settings chosen at run time, then args.
std::vector<std::string> withSettings(std::vector<std::string> settings, const std::vector<std::string>& args)
{
    settings.insert(settings.end(), args.begin(), args.end());
    return settings;
}
// A step cap the small grid cannot converge within.
const std::vector<std::string> capped = {"--set", "nk=64", "--set", "maxsteps=10"};

// The number after `label` in the summary, or NaN.
double summaryNumber(const std::string& out, const std::string& label)
{
    const auto at = out.find(label);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

TEST(Program, WritesTheSolutionItsMetadataAndASummary)
{
    ScratchDir dir;
    const ProgramRun run = runProgram(small, {"-o", dir.file("sol.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // standard error is a file here: no progress
    EXPECT_EQ(dir.entries(), (Entries{"sol.csv", "sol.json"}));

    SolutionCsv csv;
    ASSERT_TRUE(readSolutionCsv(dir.file("sol.csv"), csv));
    const json meta = json::parse(readFile(dir.file("sol.json")));
    const int nk = meta.at("settings").at("nk"), nz = meta.at("settings").at("nz");
    EXPECT_EQ(nk, 64);
    ASSERT_EQ(csv.value.size(), static_cast<size_t>(nk * nz));
    EXPECT_EQ(meta.at("solver"), "host");
    EXPECT_TRUE(meta.at("device").is_null());
    EXPECT_TRUE(meta.at("device_workers").is_null());
    EXPECT_TRUE(
        std::regex_match(meta.at("finished_utc").get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(meta.at("solve").at("converged"), true);
    EXPECT_NE(run.out.find(" (converged)"), std::string::npos) << run.out;
    EXPECT_EQ(meta.at("grid").at("k_min").get<double>(), csv.k.front());
    EXPECT_EQ(meta.at("grid").at("k_max").get<double>(), csv.k.back());
    EXPECT_LE(std::fabs(meta.at("solve").at("change").get<double>()), meta.at("settings").at("tol").get<double>());

    // The summary states what the metadata records.
    EXPECT_EQ(summaryNumber(run.out, "Steps: "), meta.at("solve").at("steps").get<double>());
    EXPECT_NEAR(summaryNumber(run.out, "interior states: max "), meta.at("euler_errors").at("max_log10").get<double>(),
                0.005);
    EXPECT_NEAR(summaryNumber(run.out, ", mean "), meta.at("euler_errors").at("mean_log10").get<double>(), 0.005);
    EXPECT_NEAR(summaryNumber(run.out, "Grid resolution, log10(h/c_min): "),
                meta.at("euler_errors").at("grid_resolution_log10").get<double>(), 0.005);
    EXPECT_NE(run.out.find("Written: " + dir.file("sol.csv") + ", " + dir.file("sol.json")), std::string::npos)
        << run.out;
}

// A solve stopped by the step cap still leaves its files, marked as such, and
// the exit status tells a script that the result is not a converged one.
TEST(Program, UnconvergedSolveSaysSoAndExitsWithStatus3)
{
    ScratchDir dir;
    const ProgramRun run = runProgram(VFI_SOLUTION_PROGRAM, withSettings(capped, {"-o", dir.file("sol.csv")}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("vfi-solution: the host solve did not converge"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Steps: 10 (NOT converged)"), std::string::npos) << run.out;
    ASSERT_EQ(dir.entries(), (Entries{"sol.csv", "sol.json"}));
    const json meta = json::parse(readFile(dir.file("sol.json")));
    EXPECT_EQ(meta.at("solve").at("converged"), false);
    EXPECT_EQ(meta.at("solve").at("steps"), 10);
    EXPECT_GT(std::fabs(meta.at("solve").at("change").get<double>()), meta.at("settings").at("tol").get<double>());
}

// A warm device solve that met tol on values the full search would still
// change is no converged solve either (built with eta -1 under bisection).
TEST(Program, AWarmSolveTheFullSearchDoesNotBearOutExitsWithStatus3)
{
    if (const std::string reason = deviceUnavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ScratchDir dir;
    const ProgramRun run =
        runProgram(VFI_SOLUTION_CONVEX_WARM_PROGRAM, {"--solver", "device", "-o", dir.file("sol.csv")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("vfi-solution: the device solve did not converge: its warm search met tol"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("other peaks than bisection finds"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("NOT converged"), std::string::npos) << run.out;
    const json meta = json::parse(readFile(dir.file("sol.json")));
    EXPECT_EQ(meta.at("solve").at("converged"), false);
    EXPECT_LE(std::fabs(meta.at("solve").at("change").get<double>()), meta.at("settings").at("tol").get<double>());
}

TEST(Program, WithoutOutputWritesNoFile)
{
    ScratchDir dir;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const ProgramRun run = runProgram(small, {});
    std::filesystem::current_path(cwd);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Euler errors"), std::string::npos);
    EXPECT_TRUE(dir.entries().empty());
}

// A path that cannot be written fails before the solve, with exit status 1,
// and whatever was on disk stays as it was.
TEST(Program, UnwritableOutputFailsAndLeavesTheDiskAsItWas)
{
    ScratchDir dir;
    std::ofstream(dir.file("old.csv")) << "old contents\n";
    std::filesystem::create_directory(dir.file("old.json"));  // the metadata cannot go there
    std::filesystem::create_directory(dir.file("sub"));
    const struct {
        std::string output, message;
    } cases[] = {
        {dir.file("missing/sol.csv"), "cannot create a file in " + dir.file("missing")},
        {dir.file("sub"), "cannot write " + dir.file("sub") + ": it is a directory"},
        {dir.file("old.csv"), "cannot write " + dir.file("old.json") + ": it is a directory"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(small, {"-o", c.output});
        EXPECT_EQ(run.exitCode, 1) << c.output;
        EXPECT_NE(run.err.find("vfi-solution: " + c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.output;
    }
    EXPECT_EQ(dir.entries(), (Entries{"old.csv", "old.json", "sub"}));
    EXPECT_EQ(readFile(dir.file("old.csv")), "old contents\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));
}

// With --analyse the analysis's outputs are checked with the pair's, before
// the solve: one that cannot be written fails the run with status 1 and
// leaves the old pair, with no summary and no file written.
TEST(Program, UnwritableAnalysisOutputFailsBeforeTheSolve)
{
    for (const char* blocked : {"sol.distribution.csv", "sol.irf.csv", "sol.analysis.json"}) {
        ScratchDir dir;
        std::ofstream(dir.file("sol.csv")) << "old csv\n";
        std::ofstream(dir.file("sol.json")) << "old json\n";
        std::filesystem::create_directory(dir.file(blocked));
        const ProgramRun run = runProgram(small, {"-o", dir.file("sol.csv"), "--analyse"});
        EXPECT_EQ(run.exitCode, 1) << blocked;
        EXPECT_NE(run.err.find("vfi-solution: cannot write " + dir.file(blocked) + ": it is a directory"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "") << blocked;
        EXPECT_EQ(readFile(dir.file("sol.csv")), "old csv\n") << blocked;
        EXPECT_EQ(readFile(dir.file("sol.json")), "old json\n") << blocked;
        Entries left{blocked, "sol.csv", "sol.json"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(dir.entries(), left) << blocked;
    }
}

// State arrays that cannot be allocated (a limit on virtual memory below
// their 512 MiB each: the first, or the second) end the run before the solve
// with a message naming the array and its size, and status 1.
TEST(Program, AnArrayThatCannotBeAllocatedIsNamedWithItsSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#elif defined(VFI_DEVICE_CUDA)
    GTEST_SKIP() << "the CUDA libraries need more address space to load than the limit allows";
#endif
    const struct {
        const char* limitKiB;
        std::string array;
    } cases[] = {{"300000", "the value function V"}, {"800000", "the policy G"}};
    for (const auto& c : cases) {
        const ProgramRun run =
            runProgram("/bin/sh", {"-c", std::string("ulimit -v ") + c.limitKiB + " || exit 99; exec \"$0\" \"$@\"",
                                   VFI_SOLUTION_PROGRAM, "--set", "nk=16777216"});
        EXPECT_EQ(run.exitCode, 1) << c.limitKiB << ": " << run.err;
        EXPECT_EQ(run.err,
                  "vfi-solution: out of memory allocating " + c.array + " (67108864 doubles, 536870912 bytes)\n")
            << c.limitKiB;
        EXPECT_EQ(run.out, "");
    }
}

// A solve whose numbers are NaN fails as vfi does and leaves the old pair.
TEST(Program, SolveThatIsNotFiniteWritesNoFilesAndFails)
{
    ScratchDir dir;
    std::ofstream(dir.file("sol.csv")) << "old csv\n";
    std::ofstream(dir.file("sol.json")) << "old json\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", dir.file("sol.csv")}, std::vector<std::string>{}}) {
        const ProgramRun run = runProgram(VFI_SOLUTION_NAN_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.rfind("vfi-solution: the host solver ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("nan"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(dir.entries(), (Entries{"sol.csv", "sol.json"}));
    EXPECT_EQ(readFile(dir.file("sol.csv")), "old csv\n");
    EXPECT_EQ(readFile(dir.file("sol.json")), "old json\n");
}

// At eta 0 (linear utility) the Euler-equation errors mean nothing: the
// summary and the metadata say so, the CSV's column is empty in every row,
// and the plot command draws the rest.
TEST(Program, EulerErrorsAtEtaZeroAreReportedAsUndefined)
{
    ScratchDir dir;
    const ProgramRun run =
        runProgram(VFI_SOLUTION_PROGRAM, {"--set", "nk=64", "--set", "eta=0.0", "-o", dir.file("sol.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Euler errors: undefined at eta 0: with linear utility u'(c) is constant"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("inf"), std::string::npos) << run.out;
    const json errors = json::parse(readFile(dir.file("sol.json"))).at("euler_errors");
    EXPECT_EQ(errors.at("defined"), false);
    EXPECT_NE(errors.at("undefined_because").get<std::string>().find("eta 0"), std::string::npos);
    for (const char* figure : {"interior_states", "max_log10", "mean_log10", "max_at", "grid_resolution_log10"})
        EXPECT_TRUE(errors.at(figure).is_null()) << figure;
    const std::vector<std::string> lines = linesOf(readFile(dir.file("sol.csv")));
    ASSERT_EQ(lines.size(), 64u * 4 + 1);
    for (std::size_t r = 1; r < lines.size(); ++r) {
        ASSERT_EQ(std::count(lines[r].begin(), lines[r].end(), ','), 8) << lines[r];
        ASSERT_EQ(lines[r].back(), ',') << lines[r];
    }
#ifdef VFI_HAVE_MATPLOTLIB
    const ProgramRun plot = runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_SCRIPT, dir.file("sol.csv")});
    EXPECT_EQ(plot.exitCode, 0) << plot.err;
#endif
}

// The Euler errors of a solve at eta 2 are defined, and the metadata says so.
TEST(Program, EulerErrorsAreDefinedAtTheOtherEtas)
{
    ScratchDir dir;
    ASSERT_EQ(runProgram(small, {"-o", dir.file("sol.csv")}).exitCode, 0);
    const json errors = json::parse(readFile(dir.file("sol.json"))).at("euler_errors");
    EXPECT_EQ(errors.at("defined"), true);
    EXPECT_FALSE(errors.contains("undefined_because"));
    EXPECT_GT(errors.at("interior_states").get<int>(), 0);
}

// Standard output on a full device, or closed: the summary or the usage is
// lost, so the run fails with a message, as the standard tools do.
TEST(Program, OutputThatCannotBeWrittenIsAFailure)
{
    for (const char* redirect : {">/dev/full", ">&-"}) {
        for (const std::string& args : {std::string("--help"), std::string("")}) {
            const ProgramRun run = runProgram("/bin/sh", {"-c", small + " " + args + " " + redirect});
            EXPECT_EQ(run.exitCode, 1) << redirect << " " << args;
            EXPECT_EQ(run.err.rfind("vfi-solution: write error on standard output", 0), 0u)
                << redirect << " " << args << ": " << run.err;
        }
    }
}

// The metadata records the CSV's size and FNV-1a 64 checksum; a reader can
// check the pair belongs together.
TEST(Program, MetadataRecordsTheSizeAndChecksumOfTheCsv)
{
    ScratchDir dir;
    ASSERT_EQ(runProgram(small, {"-o", dir.file("sol.csv")}).exitCode, 0);
    const std::string csv = readFile(dir.file("sol.csv"));
    const json meta = json::parse(readFile(dir.file("sol.json")));
    EXPECT_EQ(meta.at("csv").at("bytes").get<std::size_t>(), csv.size());
    char hex[17];
    std::snprintf(
        hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(fnv1a64(reinterpret_cast<const unsigned char*>(csv.data()), csv.size())));
    EXPECT_EQ(meta.at("csv").at("fnv1a64").get<std::string>(), hex);
}

// A disk that holds the new CSV but not the JSON beside it: a small tmpfs in
// a private mount namespace, filled to leave just the CSV's pages free. The
// run fails on the JSON and the old pair stays, with no temporary.
TEST(Program, FullDiskOnTheSecondFileLeavesTheOldPair)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs in a private mount namespace";
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "unshare -m does not work here";
    ScratchDir dir;
    ASSERT_EQ(runProgram(small, {"-o", dir.file("reference.csv")}).exitCode, 0);
    const std::size_t csvBytes = readFile(dir.file("reference.csv")).size();
    std::filesystem::create_directory(dir.file("disk"));
    const std::string script = R"(
        disk=$1 program=$2 csv_bytes=$3 results=$4
        mount -t tmpfs -o size=1m tmpfs "$disk" || exit 99
        echo "old csv" >"$disk/sol.csv"
        echo "old json" >"$disk/sol.json"
        block=$(stat -f -c %S "$disk")
        free=$(stat -f -c %a "$disk")
        csv_blocks=$(( (csv_bytes + block - 1) / block ))
        head -c $(( (free - csv_blocks) * block )) /dev/zero >"$disk/filler"
        "$program" -o "$disk/sol.csv" >"$results/out" 2>"$results/err"
        echo $? >"$results/status"
        ls -A "$disk" >"$results/entries"
        cat "$disk/sol.csv" "$disk/sol.json" >"$results/pair"
    )";
    const int rc = std::system(("unshare -m sh -c '" + script + "' sh " + dir.file("disk") + " " + small + " " +
                                std::to_string(csvBytes) + " " + dir.path)
                                   .c_str());
    ASSERT_EQ(rc, 0) << "the tmpfs could not be set up";
    EXPECT_EQ(readFile(dir.file("status")), "1\n") << readFile(dir.file("err"));
    EXPECT_EQ(readFile(dir.file("err")),
              "vfi-solution: cannot write " + dir.file("disk/sol.json") + ": No space left on device\n");
    EXPECT_EQ(readFile(dir.file("entries")), "filler\nsol.csv\nsol.json\n");
    EXPECT_EQ(readFile(dir.file("pair")), "old csv\nold json\n");
}

// A CSV larger than the shell's file-size limit (ulimit -f, in 512-byte
// blocks) is a write error: status 1 and a message, the old pair intact and
// no temporary, instead of an end by SIGXFSZ.
TEST(Program, AFileSizeLimitIsAWriteErrorAndLeavesTheOldPair)
{
    ScratchDir dir;
    std::ofstream(dir.file("sol.csv")) << "old csv\n";
    std::ofstream(dir.file("sol.json")) << "old json\n";
    const ProgramRun run =
        runProgram("/bin/sh", {"-c", "ulimit -f 10 && exec \"$0\" -o \"$1\"", small, dir.file("sol.csv")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "vfi-solution: cannot write " + dir.file("sol.csv") + ": File too large\n");
    EXPECT_EQ(dir.entries(), (Entries{"sol.csv", "sol.json"}));
    EXPECT_EQ(readFile(dir.file("sol.csv")), "old csv\n");
    EXPECT_EQ(readFile(dir.file("sol.json")), "old json\n");
}

// A CSV name of 249 bytes, whose JSON name (250) the file system takes too,
// is written, although a temporary of the name and seven more bytes would not fit.
TEST(Program, ALongLegalNameIsWritten)
{
    ScratchDir dir;
    const std::string name = std::string(245, 'n');
    const ProgramRun run = runProgram(small, {"-o", dir.file(name + ".csv")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.entries(), (Entries{name + ".csv", name + ".json"}));
}

TEST(Program, HelpPrintsUsage)
{
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = runProgram(program, {option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("Usage: vfi-solution ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(Program, UsageErrorsExitWithStatus2AndAMessage)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-o"}, "option -o needs a value"},
        {{"--solver", "gpu"}, "unknown solver 'gpu'"},
        {{"result.csv"}, "unexpected argument 'result.csv'"},
        {{"-o", "-"}, "option -o/--output writes files only; '-' (standard output) is refused"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(program, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_NE(run.err.find("vfi-solution: " + c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST(Program, ShowsProgressOnATerminal)
{
    const ProgramRun run = runProgramOnTerminal(small, {});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto first = run.out.find("\rhost step 1, change ");
    const auto summary = run.out.find("Solver: host");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_LT(first, summary);
    // The line is ended before the summary starts (the terminal writes \r\n).
    EXPECT_EQ(run.out.substr(summary - 2, 2), "\r\n");
    // The last update shows the final step count.
    const std::string steps = std::to_string(static_cast<int>(summaryNumber(run.out, "Steps: ")));
    EXPECT_NE(run.out.rfind("\rhost step " + steps + ", change ", summary), std::string::npos) << run.out;
}

// Both solvers on the same settings: each file holds the grids and the
// transition matrix its solver built, the device's differing from the host's
// in the last bits, and the values agree up to the solvers' rounding differences.
TEST(Program, DeviceSolverAgreesWithTheHostSolver)
{
    if (const std::string reason = deviceUnavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ScratchDir dir;
    const ProgramRun host = runProgram(small, {"-o", dir.file("host.csv")});
    const ProgramRun device = runProgram(small, {"--solver", "device", "-o", dir.file("device.csv")});
    ASSERT_EQ(host.exitCode, 0) << host.err;
    ASSERT_EQ(device.exitCode, 0) << device.err;
    EXPECT_NE(device.out.find("Solver: device ("), std::string::npos) << device.out;

    const json meta = json::parse(readFile(dir.file("device.json")));
    EXPECT_EQ(meta.at("solver"), "device");
    ASSERT_TRUE(meta.at("device").is_string());
    EXPECT_FALSE(meta.at("device").get<std::string>().empty());
    EXPECT_GE(meta.at("device_workers").get<int>(), 1);

    SolutionCsv h, d;
    ASSERT_TRUE(readSolutionCsv(dir.file("host.csv"), h));
    ASSERT_TRUE(readSolutionCsv(dir.file("device.csv"), d));
    ASSERT_EQ(h.value.size(), d.value.size());
    EXPECT_NE(h.k, d.k) << "the device's file holds host-built capital levels";
    for (size_t s = 0; s < h.k.size(); ++s) {
        ASSERT_NEAR(d.k[s], h.k[s], 1e-14 * h.k[s]) << "state " << s;
        ASSERT_NEAR(d.z[s], h.z[s], 1e-14 * h.z[s]) << "state " << s;
    }
    const json hostP = json::parse(readFile(dir.file("host.json"))).at("transition_matrix");
    const json& deviceP = meta.at("transition_matrix");
    EXPECT_NE(hostP, deviceP) << "the device's file holds the host's transition matrix";
    ASSERT_EQ(hostP.size(), deviceP.size());
    for (size_t i = 0; i < hostP.size(); ++i)
        for (size_t j = 0; j < hostP[i].size(); ++j)
            EXPECT_NEAR(deviceP[i][j].get<double>(), hostP[i][j].get<double>(), 1e-14) << i << "," << j;
    double worstValue = 0.0;
    long worstPolicy = 0, policyDiffers = 0;
    for (size_t s = 0; s < h.value.size(); ++s) {
        worstValue = std::max(worstValue, std::fabs(h.value[s] - d.value[s]));
        worstPolicy = std::max(worstPolicy, std::labs(h.policyIndex[s] - d.policyIndex[s]));
        policyDiffers += h.policyIndex[s] != d.policyIndex[s];
    }
    // Each solve stops within tol / (1 - beta), about 1e-8, of its fixed point.
    EXPECT_LT(worstValue, 1e-7);
    EXPECT_LE(worstPolicy, 1);
    EXPECT_LE(policyDiffers * 100, static_cast<long>(h.value.size()));
}

// The device solver's timing lines belong to vfi: a device run of
// vfi-solution prints its progress, ended by a newline, then its summary only.
TEST(Program, DeviceRunPrintsProgressThenTheSummaryOnly)
{
    if (const std::string reason = deviceUnavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const ProgramRun run = runProgramOnTerminal(small, {"--solver", "device"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("GPU "), std::string::npos) << run.out;
    const auto progress = run.out.find("\rdevice step 1, change ");
    const auto summary = run.out.find("Solver: device");
    ASSERT_NE(progress, std::string::npos) << run.out;
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_LT(progress, summary);
    EXPECT_EQ(run.out.substr(summary - 2, 2), "\r\n") << run.out;
}

#ifdef VFI_HAVE_MATPLOTLIB
TEST(PlotCommand, TurnsTheCsvIntoAPng)
{
    ScratchDir dir;
    ASSERT_EQ(runProgram(small, {"-o", dir.file("sol.csv")}).exitCode, 0);
    const ProgramRun plot =
        runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_SCRIPT, dir.file("sol.csv"), "-o", dir.file("p.png")});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const std::string png = readFile(dir.file("p.png"));
    ASSERT_GT(png.size(), 20000u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(PlotCommand, RejectsWhatIsNotASolution)
{
    ScratchDir dir;
    std::ofstream(dir.file("other.csv")) << "a,b\n1,2\n";
    std::ofstream(dir.file("nan.csv"))
        << "k_index,k,z_index,z,value,policy_index,k_next,consumption,euler_error_log10\n"
        << "0,1,0,1,nan,0,1,nan,nan\n1,2,0,1,-nan,0,1,nan,nan\n";
    const struct {
        std::string input, message;
    } cases[] = {
        {dir.file("other.csv"), "not a vfi-solution CSV"},
        {dir.file("missing.csv"), "No such file"},
        {dir.file("nan.csv"), "no finite number in column value"},
    };
    for (const auto& c : cases) {
        const ProgramRun plot = runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_SCRIPT, c.input});
        EXPECT_EQ(plot.exitCode, 1) << c.input;
        EXPECT_EQ(plot.err.rfind("plot-solution: ", 0), 0u) << plot.err;
        EXPECT_NE(plot.err.find(c.message), std::string::npos) << plot.err;
    }
    EXPECT_EQ(dir.entries(), (Entries{"nan.csv", "other.csv"}));
}

// A JSON beside the CSV that belongs to another CSV (another run's, or the
// CSV changed since), or that lacks what the title reads, is refused with a
// message and no plot, never a traceback.
TEST(PlotCommand, RefusesAMetadataFileThatDoesNotDescribeTheCsv)
{
    ScratchDir dir;
    ASSERT_EQ(runProgram(small, {"-o", dir.file("sol.csv")}).exitCode, 0);
    // Another run's pair: a solve stopped after 10 steps (status 3, files written).
    ASSERT_EQ(runProgram(VFI_SOLUTION_PROGRAM, withSettings(capped, {"-o", dir.file("other.csv")})).exitCode, 3);
    const std::string csv = readFile(dir.file("sol.csv"));
    const json meta = json::parse(readFile(dir.file("sol.json")));
    std::string edited = csv;
    edited[edited.rfind('.') + 1] = edited[edited.rfind('.') + 1] == '1' ? '2' : '1';
    const struct {
        const char* name;
        std::string csv;
        std::function<void(json&)> edit;
        std::string message;
    } cases[] = {
        {"another run's", csv, [&](json& m) { m = json::parse(readFile(dir.file("other.json"))); },
         "sol.json does not belong to " + dir.file("sol.csv") + ": it records a CSV of "},
        {"the CSV edited", edited, [](json&) {}, "does not belong to"},
        {"settings null", csv, [](json& m) { m["settings"] = nullptr; }, "sol.json: settings is null, not an object"},
        {"no checksum", csv, [](json& m) { m.erase("csv"); }, "sol.json: csv is missing"},
        {"steps a word", csv, [](json& m) { m["solve"]["steps"] = "many"; },
         "sol.json: solve.steps is \"many\", not a whole number"},
        {"eta true", csv, [](json& m) { m["settings"]["eta"] = true; },
         "settings.eta is true, not a whole number or a number"},
        {"not an object", csv, [](json& m) { m = json::array({1}); }, "sol.json: the document is [1], not an object"},
    };
    for (const auto& c : cases) {
        json m = meta;
        c.edit(m);
        std::ofstream(dir.file("sol.csv"), std::ios::binary) << c.csv;
        std::ofstream(dir.file("sol.json")) << m.dump();
        const ProgramRun plot =
            runProgram(VFI_PLOT_PYTHON, {VFI_PLOT_SCRIPT, dir.file("sol.csv"), "-o", dir.file("p.png")});
        EXPECT_EQ(plot.exitCode, 1) << c.name;
        EXPECT_EQ(plot.err.rfind("plot-solution: ", 0), 0u) << c.name << ": " << plot.err;
        EXPECT_NE(plot.err.find(c.message), std::string::npos) << c.name << ": " << plot.err;
        EXPECT_EQ(plot.err.find("Traceback"), std::string::npos) << c.name << ": " << plot.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("p.png"))) << c.name;
    }
}
#endif

// Without matplotlib (here: the interpreter told to skip its site packages)
// the plot command says which interpreter lacks it, and its help still works.
TEST(PlotCommand, NamesTheInterpreterThatLacksMatplotlib)
{
    ScratchDir dir;
    std::ofstream(dir.file("sol.csv")) << "k_index\n";
    const ProgramRun plot = runProgram(VFI_PLOT_PYTHON, {"-S", VFI_PLOT_SCRIPT, dir.file("sol.csv")});
    EXPECT_EQ(plot.exitCode, 1);
    EXPECT_EQ(plot.err.rfind("plot-solution: ", 0), 0u) << plot.err;
    EXPECT_NE(plot.err.find("is not installed for "), std::string::npos) << plot.err;
    EXPECT_NE(plot.err.find("python3"), std::string::npos) << plot.err;
    EXPECT_EQ(runProgram(VFI_PLOT_PYTHON, {"-S", VFI_PLOT_SCRIPT, "--help"}).exitCode, 0);
    EXPECT_EQ(dir.entries(), Entries{"sol.csv"});
}

}  // namespace
