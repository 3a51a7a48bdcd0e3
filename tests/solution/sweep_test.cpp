// vfi-solution --sweep: every solve's CSV as the single run with its settings
// writes it, the summary's rows, refusals before any solve, exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "deviceProbe.h"
#include "solution.h"
#include "testSupport.h"

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;
using Entries = std::vector<std::string>;

const std::string small = VFI_SOLUTION_SMALL_PROGRAM;  // nk = 64

// Takes the first list by value and appends to that copy, so calls can be nested and the lists of
// a case stay unchanged for the runs that follow.
Args joined(Args a, const Args& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The summary CSV's rows, split at commas (no field here holds one).
std::vector<std::vector<std::string>> summaryRows(const std::string& path)
{
    // A row with n commas always yields n + 1 fields, empty ones included, so a value keeps the
    // column number of its heading. The loop takes the fields that end at a comma; what follows
    // the last comma is added after it.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : linesOf(readFile(path))) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        for (std::size_t end; (end = line.find(',', at)) != std::string::npos; at = end + 1)
            fields.push_back(line.substr(at, end - at));
        fields.push_back(line.substr(at));
        rows.push_back(fields);
    }
    return rows;
}

// Runs each sweep once, then each of its solves alone through --set, and compares the two by CSV
// bytes, summary row and JSON entry. All of these are looked up by the solve's index, so the order
// of solves and names in a case must be the program's own: the last --sweep option varies fastest.
TEST(Sweep, EverySolveWritesTheBytesOfTheSingleRunWithItsSettingsAndARow)
{
    const struct {
        Args solver;                     // given to the sweep and the single runs
        Args common;                     // --set/--settings under the sweep
        Args sweep;                      // the --sweep options
        // The swept settings must end each list, in the order of the --sweep options, because the
        // row check below counts back from the end.
        std::vector<Args> solves;        // each solve's --set, in index order
        std::vector<std::string> names;  // the solves' CSVs
    } cases[] = {
        {{}, {}, {"--sweep", "beta=0.9,0.95"}, {{"beta=0.9"}, {"beta=0.95"}}, {"s-0.csv", "s-1.csv"}},
        {{"--solver", "device"},
         {"--set", "beta=0.9"},
         {"--sweep", "nz=3,5"},
         {{"beta=0.9", "nz=3"}, {"beta=0.9", "nz=5"}},
         {"s-0.csv", "s-1.csv"}},
        // A range of an integer setting, under a --set it overrides; the
        // first sweep outermost.
        {{},
         {"--set", "nz=3", "--set", "beta=0.9"},
         {"--sweep", "nz=3:5:2", "--sweep", "delta=0.05,0.1"},
         {{"beta=0.9", "nz=3", "delta=0.05"},
          {"beta=0.9", "nz=3", "delta=0.1"},
          {"beta=0.9", "nz=5", "delta=0.05"},
          {"beta=0.9", "nz=5", "delta=0.1"}},
         {"s-0.csv", "s-1.csv", "s-2.csv", "s-3.csv"}},
        // A range of reals, both ends included; eleven solves pad to two digits.
        {{},
         {"--set", "beta=0.9", "--set", "nz=3"},
         {"--sweep", "alpha=0.3:0.4:11"},
         {{"beta=0.9", "nz=3", "alpha=0.3"},
          {"beta=0.9", "nz=3", "alpha=0.31"},
          {"beta=0.9", "nz=3", "alpha=0.32"},
          {"beta=0.9", "nz=3", "alpha=0.33"},
          {"beta=0.9", "nz=3", "alpha=0.34"},
          {"beta=0.9", "nz=3", "alpha=0.35"},
          {"beta=0.9", "nz=3", "alpha=0.36"},
          {"beta=0.9", "nz=3", "alpha=0.37"},
          {"beta=0.9", "nz=3", "alpha=0.38"},
          {"beta=0.9", "nz=3", "alpha=0.39"},
          {"beta=0.9", "nz=3", "alpha=0.4"}},
         {"s-00.csv", "s-01.csv", "s-02.csv", "s-03.csv", "s-04.csv", "s-05.csv", "s-06.csv", "s-07.csv", "s-08.csv",
          "s-09.csv", "s-10.csv"}},
    };
    const std::string deviceUnavailable = deviceUnavailableReason();
    for (const auto& c : cases) {
        // An empty reason means a device can run. The test for an empty solver list has to come
        // first, since c.solver[1], the value after --solver, exists only when the option was
        // given.
        if (!c.solver.empty() && c.solver[1] == "device" && !deviceUnavailable.empty())
            continue;  // the device cases need a device that can run here
        // A new directory for each case, because the cases share names such as s-0.csv and a file
        // left by an earlier one could stand in for a missing one.
        ScratchDir dir;
        const ProgramRun run =
            runProgram(small, joined(joined(joined(c.solver, c.common), c.sweep), {"-o", dir.file("s.csv")}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto rows = summaryRows(dir.file("s-summary.csv"));
        // One row more than there are solves: rows[0] holds the headings, so solve i is found at
        // rows[i + 1]. The size must be asserted before the loop indexes the rows.
        ASSERT_EQ(rows.size(), c.solves.size() + 1);
        const json summary = json::parse(readFile(dir.file("s-summary.json")));
        ASSERT_EQ(summary.at("solves").size(), c.solves.size());
        EXPECT_EQ(summary.at("solver"), c.solver.empty() ? "host" : c.solver[1]);
        // Each sweep takes two arguments, the option and its NAME=LIST, so half the length is the
        // number of swept settings: four arguments in the third case give 2.
        const std::size_t swept = c.sweep.size() / 2;
        for (std::size_t i = 0; i < c.solves.size(); ++i) {
            ScratchDir alone;
            Args single = c.solver;
            for (const std::string& setting : c.solves[i])
                single = joined(single, {"--set", setting});
            const ProgramRun one = runProgram(small, joined(single, {"-o", alone.file("one.csv")}));
            ASSERT_EQ(one.exitCode, 0) << one.err;
            const std::string bytes = readFile(alone.file("one.csv"));
            // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the
            // whole text of both CSVs.
            EXPECT_TRUE(readFile(dir.file(c.names[i])) == bytes) << c.names[i] << " differs from the single run";

            // The row: index, the swept values, its CSV as the pair's JSON records it.
            const std::vector<std::string>& row = rows[i + 1];
            EXPECT_EQ(row[0], std::to_string(i));
            // Rebuilds NAME=value from the heading and the row, and compares it as text, so the
            // format of a number counts too. For solve 1 of the third case, swept is 2 and the
            // list has 3 settings: a = 0 meets index 1, "nz=3", and a = 1 meets index 2,
            // "delta=0.1".
            for (std::size_t a = 0; a < swept; ++a)
                EXPECT_EQ(rows[0][1 + a] + "=" + row[1 + a], c.solves[i][c.solves[i].size() - swept + a]);
            const json meta = json::parse(readFile(dir.file(metadataPath(c.names[i]))));
            const json& entry = summary.at("solves").at(i);
            EXPECT_EQ(entry.at("status"), "converged");
            EXPECT_EQ(entry.at("csv").at("name"), c.names[i]);
            // The size is checked against the bytes read here as well as against the solve's own
            // JSON; the checksum is only compared between the two JSON files, not computed again.
            EXPECT_EQ(entry.at("csv").at("bytes"), bytes.size());
            EXPECT_EQ(entry.at("csv").at("bytes"), meta.at("csv").at("bytes"));
            EXPECT_EQ(entry.at("csv").at("fnv1a64"), meta.at("csv").at("fnv1a64"));
            EXPECT_EQ(entry.at("steps"), meta.at("solve").at("steps"));
            EXPECT_EQ(entry.at("euler_max_log10"), meta.at("euler_errors").at("max_log10"));
        }
    }
}

// A sweep of the single value nz=3 has the same settings as the run alone, so that run's CSV,
// metadata and analysis serve as the reference for a solve whose own CSV is never left on disk.
TEST(Sweep, SummaryOnlyWritesTheSummaryWithTheChecksumsAndTheAnalysisMeans)
{
    ScratchDir dir, alone;
    const Args settings = {"--set", "beta=0.9", "--set", "nz=3"};
    ASSERT_EQ(runProgram(small, joined(settings, {"-o", alone.file("one.csv"), "--analyse"})).exitCode, 0);
    const ProgramRun run = runProgram(
        small, joined(settings, {"--sweep", "nz=3", "--summary-only", "--analyse", "-o", dir.file("s.csv")}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The full directory listing is compared, so a leftover s-0.csv or any other extra file fails
    // the test.
    EXPECT_EQ(dir.entries(), (Entries{"s-summary.csv", "s-summary.json"}));
    const json entry = json::parse(readFile(dir.file("s-summary.json"))).at("solves").at(0);
    const json meta = json::parse(readFile(alone.file("one.json")));
    // The name is null because there is no CSV to point to, yet the checksum and size below must
    // still be those of the CSV the single run wrote.
    EXPECT_EQ(entry.at("csv").at("name"), nullptr);
    EXPECT_EQ(entry.at("csv").at("fnv1a64"), meta.at("csv").at("fnv1a64"));
    EXPECT_EQ(entry.at("csv").at("bytes"), meta.at("csv").at("bytes"));
    const json analysis = json::parse(readFile(alone.file("one.analysis.json")));
    const json& means = analysis.at("moments");
    EXPECT_EQ(entry.at("stationary_mean").at("capital"), means.at("k").at("mean"));
    EXPECT_EQ(entry.at("stationary_mean").at("output"), means.at("y").at("mean"));
    EXPECT_EQ(entry.at("stationary_mean").at("consumption"), means.at("c").at("mean"));
}

// On a terminal the solves done are counted up to the total; in a file, nothing.
TEST(Sweep, CountsTheSolvesDoneOnATerminalOnly)
{
    ScratchDir dir;
    const Args args = {"--set", "beta=0.9", "--sweep", "nz=3,5,7", "--summary-only", "-o", dir.file("s.csv")};
    const ProgramRun terminal = runProgramOnTerminal(small, args);
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
    // Each count is searched for on its own, so whatever the program writes between them to redraw
    // the line does not matter; their order is not checked.
    for (const char* count : {"1 of 3 solves done", "2 of 3 solves done", "3 of 3 solves done"})
        EXPECT_NE(terminal.out.find(count), std::string::npos) << terminal.out;
    // The same arguments again, into the directory that already holds the first run's summary.
    // Standard error must be entirely empty, not just free of counts.
    const ProgramRun file = runProgram(small, args);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.err, "");
}

// Every point is checked before any solve: a refusal writes nothing.
TEST(Sweep, RefusalsExitWithStatus2BeforeAnySolve)
{
    // In the first case three points from 64 to 65.5 lie 0.75 apart, so the middle one is 64.75.
    // In the second, solve 0 (nk=64) is valid and only solve 1 is refused, which shows that the
    // check runs over all points first.
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--sweep", "nk=64:65.5:3"}, "point 64.75 is not a whole number"},
        {{"--sweep", "nk=64,1"}, "sweep solve 1 (nk=1): nk=1 is refused"},
        {{"--sweep", "beta=0.9,x"}, "--sweep beta=\"x\" is refused"},
        {{"--sweep", "gamma=1,2"}, "'gamma' is no setting"},
        {{"--sweep", "beta"}, "expected NAME=LIST"},
        {{"--sweep", "beta=0.9,,0.95"}, "an empty value"},
        {{"--sweep", "beta=0.9:0.95"}, "a range is start:stop:count"},
        {{"--sweep", "beta=0.9:0.95:1"}, "the count must be at least 2"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const ProgramRun run = runProgram(small, joined(c.args, {"-o", dir.file("s.csv")}));
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dir.entries(), Entries{}) << c.message;
    }
    // Kept apart from the cases above because these give their own -o or none at all, so there is
    // no scratch directory to find empty.
    const struct {
        Args args;
        std::string message;
    } usage[] = {
        {{"--sweep", "beta=0.9"}, "option --sweep needs -o DIR/PREFIX.csv"},
        {{"--summary-only", "-o", "x.csv"}, "option --summary-only belongs to a sweep"},
    };
    for (const auto& c : usage) {
        const ProgramRun run = runProgram(small, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// A solve that does not converge or fails is in its row and the others go
// on; a failure outranks one that did not converge.
TEST(Sweep, ExitStatusSaysWhetherSomeSolveFailedOrDidNotConverge)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#elif defined(VFI_DEVICE_CUDA)
    GTEST_SKIP() << "the CUDA libraries need more address space to load than the limit allows";
#endif
    // One array of 16777216 doubles takes 131072 KiB, so four of them already exceed the limit of
    // 400000 KiB set below, while nk=64 fits. In the last case nk is outermost: both large solves
    // fail first, then nk=64 stops at 10 steps and converges with 1000, and the status is 1, not
    // 3.
    const struct {
        Args args;
        int status;
        std::vector<std::string> outcomes;
    } cases[] = {
        {{"--set", "beta=0.9", "--sweep", "maxsteps=10,1000"}, 3, {"not_converged", "converged"}},
        {{"--set", "beta=0.9", "--sweep", "nk=16777216,64"}, 1, {"failed", "converged"}},
        {{"--set", "beta=0.9", "--sweep", "nk=16777216,64", "--sweep", "maxsteps=10,1000"},
         1,
         {"failed", "failed", "not_converged", "converged"}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // The shell takes the argument after the script as $0, here the program, and the rest as
        // "$@". With exec the program replaces the shell, so the exit status is its own; 99, which
        // no case expects, marks a limit that could not be set.
        Args args = {"-c", "ulimit -v 400000 || exit 99; exec \"$0\" \"$@\"", small};
        args = joined(joined(args, c.args), {"--summary-only", "-o", dir.file("s.csv")});
        const ProgramRun run = runProgram("/bin/sh", args);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        const json solves = json::parse(readFile(dir.file("s-summary.json"))).at("solves");
        ASSERT_EQ(solves.size(), c.outcomes.size());
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
            EXPECT_EQ(solves.at(i).at("status"), c.outcomes[i]) << i;
            // The error entry must be there for a failed solve and absent for the other outcomes,
            // so both directions are checked.
            EXPECT_EQ(solves.at(i).contains("error"), c.outcomes[i] == "failed") << i;
        }
    }
}

// A device fault planned with VFI_DEVICE_FAULT counts each solve's calls, so
// every solve of a sweep fails where it would alone, whichever thread and
// whatever order the solves ran in; the others go on.
TEST(Sweep, ADeviceFaultFailsEverySolveThatReachesItsCall)
{
    if (const std::string reason = deviceUnavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
#if defined(VFI_DEVICE_CUDA)
    GTEST_SKIP() << "VFI_DEVICE_FAULT is the device layer's";
#endif
    // Four solves run with one worker and then with three, and the outcomes must be the same.
    for (const char* workers : {"1", "3"}) {
        SCOPED_TRACE(std::string("VFI_DEVICE_WORKERS=") + workers);
        ScratchDir dir;
        // A solve of two steps launches fewer than 20 kernels; one that converges more.
        const Args args = {
            "-c",
            std::string("VFI_DEVICE_WORKERS=") + workers + " VFI_DEVICE_FAULT=launch:20 exec \"$0\" \"$@\"",
            small,
            "--solver",
            "device",
            "--set",
            "beta=0.9",
            "--sweep",
            "maxsteps=1000,2,1000,1000",
            "--summary-only",
            "-o",
            dir.file("s.csv")};
        const ProgramRun run = runProgram("/bin/sh", args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const json solves = json::parse(readFile(dir.file("s-summary.json"))).at("solves");
        // The second solve stops after 2 steps, before its 20th launch, so the fault never reaches
        // it. The value 1000 given three times must stay three solves, each failing by its own
        // count, and the failures outrank the unconverged solve in the exit status.
        const std::vector<std::string> outcomes = {"failed", "not_converged", "failed", "failed"};
        ASSERT_EQ(solves.size(), outcomes.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            EXPECT_EQ(solves.at(i).at("status"), outcomes[i]) << i;
    }
}

}  // namespace
