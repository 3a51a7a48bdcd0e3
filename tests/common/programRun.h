#pragma once
// Programs run by the tests as a user runs them: a scratch directory for
// their files, and runners that capture what they write and how they end.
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

std::string readFile(const std::string& path);

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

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
