/*
 * Runs a program as a child process, waits for it to end and returns its exit code with what it
 * wrote. One runner sends the two output streams to files in a scratch directory and reads them
 * once the child has ended; the other reads a pseudo-terminal while the child runs. Both share the
 * helpers that build the argument vector and decode the wait status.
 */
#include "programRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vfi-test.XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so the path is taken from pattern afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pointers refer to the caller's strings, which must outlive the vector. The null marks its
// end for exec.
static std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A child ended by a signal gives -1.
static int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args)
{
    ScratchDir dir;
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto argv = argvOf(program, args);
    pid_t pid;
    ProgramRun run;
    // posix_spawn returns the error number itself and does not search PATH.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
        return run;
    }
    int status = 0;
    // The output files are complete only once the child has ended, so they are read after this.
    waitpid(pid, &status, 0);
    run.exitCode = exitCodeOf(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

ProgramRun runProgramOnTerminal(const std::string& program, const std::vector<std::string>& args)
{
    ProgramRun run;
    auto argv = argvOf(program, args);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the exit handlers copied from the test process.
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        // Reading comes before waiting, since a child that fills the terminal's buffer would
        // block.
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.out.append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = exitCodeOf(status);
    return run;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" gives two.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
