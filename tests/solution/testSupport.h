#pragma once
// Helpers of the vfi-solution tests: a scratch directory, a CSV reader that
// parses what the program wrote, and a runner for the program itself.

#include <string>
#include <vector>

// A fresh directory under the system's temporary folder, removed with its
// contents at the end of the scope.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> entries() const;  // names in it, sorted
};

// One column a vector, parsed with strtod/strtol; rows as in the file.
struct SolutionCsv {
    std::string header;
    std::vector<long> kIndex, zIndex, policyIndex;
    std::vector<double> k, z, value, kNext, consumption, eulerLog10;
};

// Reads the CSV; fails the current test (and returns false) on a malformed line.
bool readSolutionCsv(const std::string& path, SolutionCsv& csv);

std::string readFile(const std::string& path);

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out, err;
};

// Runs program with args, standard input from /dev/null, standard output and
// error captured (through files, so neither is a terminal).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args);

// Runs it with all three standard streams on a pseudo-terminal and returns
// everything it wrote there.
ProgramRun runProgramOnTerminal(const std::string& program, const std::vector<std::string>& args);
