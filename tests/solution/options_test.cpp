// The option parser: what it accepts, and a clear message for what it does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "globalvars.h"
#include "solution.h"

namespace {

// Runs parseOptions on argument lists written as plain strings and checks the options or the error
// message that come back. Each ParseCase is one row of a table that a single parameterised test
// works through, with the parse helper turning its strings into an argv. Two further groups of
// tests cover a second parse in the same process and the usage text, whose column list is compared
// with the header that writeSolutionCsv really writes.
struct ParseCase {
    std::string name;
    std::vector<std::string> args;
    bool ok;
    std::string solver;   // expected when ok
    std::string output;   // expected when ok
    bool help;            // expected when ok
    // A rejected case needs a non-empty text here, as an empty one is found in any error and would
    // check nothing.
    std::string message;  // expected part of the error when not ok
};

// Lays out argv as main receives it: program name first, null pointer last, the null not counted.
// For {"-o", "a.csv"} the vector has four entries and the count passed is 3. The pointers refer to
// the strings in args, which must outlive the call.
bool parse(const std::vector<std::string>& args, SolutionOptions& options, std::string& error)
{
    std::vector<char*> argv{const_cast<char*>("vfi-solution")};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(argv.size()) - 1, argv.data(), options, error);
}

class ParseOptions : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptions, AcceptsOrRejectsWithAMessage)
{
    const ParseCase& c = GetParam();
    SolutionOptions options;
    std::string error;
    const bool ok = parse(c.args, options, error);
    // Fatal, so the branch below runs only when the outcome is the expected one; a wrong outcome
    // prints the parser's message.
    ASSERT_EQ(ok, c.ok) << "error: " << error;
    if (ok) {
        EXPECT_EQ(solverName(options.solver), c.solver);
        EXPECT_EQ(options.output, c.output);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(error, "");
    } else {
        // Matches a part of the error, so the wording around it may change without breaking the
        // case.
        EXPECT_NE(error.find(c.message), std::string::npos) << "error: " << error;
    }
}

// The lambda at the end turns each case's name into the test's name, so names must be unique and
// hold only letters, digits and underscores. ShortHelpWithOutput shows that -h does not end the
// parse: the -o after it is still recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptions,
    ::testing::Values(
        ParseCase{"Defaults", {}, true, "host", "", false, ""},
        ParseCase{"SolverDevice", {"--solver", "device"}, true, "device", "", false, ""},
        ParseCase{"SolverWithEqualsAndOutput", {"--solver=device", "-o", "a.csv"}, true, "device", "a.csv", false, ""},
        ParseCase{
            "ShortSolverAndLongOutput", {"-s", "host", "--output=dir/b.csv"}, true, "host", "dir/b.csv", false, ""},
        ParseCase{"AttachedShortValues", {"-sdevice", "-oc.csv"}, true, "device", "c.csv", false, ""},
        ParseCase{"LastOutputWins", {"-o", "first.csv", "-o", "second.csv"}, true, "host", "second.csv", false, ""},
        ParseCase{"LongHelp", {"--help"}, true, "host", "", true, ""},
        ParseCase{"ShortHelpWithOutput", {"-h", "-o", "x.csv"}, true, "host", "x.csv", true, ""},
        ParseCase{"UnknownLongOption", {"--bogus"}, false, "", "", false, "unknown option --bogus"},
        ParseCase{"UnknownLongOptionWithValue", {"--bogus=1"}, false, "", "", false, "unknown option --bogus=1"},
        ParseCase{"UnknownShortOption", {"-x"}, false, "", "", false, "unknown option -x"},
        ParseCase{"HelpWithAValue", {"--help=yes"}, false, "", "", false, "option --help takes no value"},
        ParseCase{"SolverWithoutValue", {"--solver"}, false, "", "", false, "option --solver needs a value"},
        ParseCase{"OutputWithoutValue", {"-o"}, false, "", "", false, "option -o needs a value"},
        ParseCase{"EmptyOutput", {"--output="}, false, "", "", false, "needs a file name"},
        ParseCase{"UnknownSolver", {"--solver", "gpu"}, false, "", "", false, "unknown solver 'gpu'"},
        ParseCase{"StrayArgument", {"-o", "a.csv", "extra"}, false, "", "", false, "unexpected argument 'extra'"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// getopt keeps its place in globals: a second parse must start from scratch,
// not where the first one stopped.
TEST(ParseOptionsTwice, SecondParseIsIndependentOfTheFirst)
{
    SolutionOptions first, second;
    std::string error;
    // Stops at --bogus, the last of four argv entries, so getopt's index is left at 4. The second
    // argv has only three entries; resuming at 4 would skip --solver and leave the default host.
    ASSERT_FALSE(parse({"-o", "a.csv", "--bogus"}, first, error));
    // Removes the first parse's message, so that a failure of the second prints its own.
    error.clear();
    ASSERT_TRUE(parse({"--solver", "device"}, second, error)) << error;
    EXPECT_EQ(second.solver, Solver::device);
    EXPECT_EQ(second.output, "");
}

TEST(UsageText, NamesEveryOption)
{
    const std::string usage = usageText("vfi-solution");
    for (const char* word : {"-s, --solver", "-o, --output", "-h, --help", "host", "device"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// The help's list of the CSV's columns is the header line the program writes.
TEST(UsageText, ListsTheCsvColumnsAsWritten)
{
    // Only the header line is read back, so the values are dummies; one array of zeros serves for
    // all three state arguments.
    const std::vector<double> K(nk, 1.0), Z(nz, 1.0), state(nk * nz, 0.0);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeSolutionCsv(file, buildSettings, K.data(), Z.data(), state.data(), state.data(), state.data()));
    // Required between writing and reading on the same stream; it also returns to the header at
    // the start.
    std::rewind(file);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    // fgets keeps the newline, so the header must fill a whole line of the help, indented by two
    // spaces; an extra column at its end would fail.
    EXPECT_NE(usageText("vfi-solution").find(std::string("\n  ") + line), std::string::npos) << line;
}

}  // namespace
