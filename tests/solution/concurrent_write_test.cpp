// Writing pairs from several threads of one process at once: each pair whole
// with its checksum, permission bits from the one umask, and a signal that
// arrives while several writes are in flight handled for every one of them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pairfiles.h"
#include "testSupport.h"

namespace {

using Entries = std::vector<std::string>;

std::string checksumLine(const std::string& text)
{
    char line[18];
    std::snprintf(
        line, sizeof line, "%016llx\n",
        static_cast<unsigned long long>(fnv1a64(reinterpret_cast<const unsigned char*>(text.data()), text.size())));
    return line;
}

// The pair name.csv (text) and name.json (the CSV's checksum, from the digest
// the writer passes on).
std::vector<FileToWrite> pairOf(const ScratchDir& dir, const std::string& name, const std::string& text)
{
    return {{dir.file(name + ".csv"),
             [text](std::FILE* out, const std::vector<FileDigest>&) { return std::fputs(text.c_str(), out) >= 0; }},
            {dir.file(name + ".json"), [](std::FILE* out, const std::vector<FileDigest>& earlier) {
                 return std::fprintf(out, "%016llx\n", static_cast<unsigned long long>(earlier.at(0).fnv1a64)) > 0;
             }}};
}

// Eight threads write their own pairs again and again and all of them the
// one shared pair: every pair is one write's, new files get the umask's
// bits (which no writer disturbs) and nothing else is left.
TEST(WriteFilesTogetherThreads, EveryPairIsOneWritesWhole)
{
    ScratchDir dir;
    const mode_t oldMask = umask(027);
    constexpr int threads = 8, rounds = 12;
    std::vector<std::string> errors(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int r = 0; r < rounds && errors[t].empty(); ++r) {
                const std::string text = "thread " + std::to_string(t) + " round " + std::to_string(r) + "\n" +
                                         std::string(static_cast<std::size_t>(1000 * t + r), 'x');
                const std::string own = "own" + std::to_string(t) + "-" + std::to_string(r);
                if (!writeFilesTogether(pairOf(dir, own, text), errors[t]) ||
                    !writeFilesTogether(pairOf(dir, "shared", text), errors[t]))
                    break;
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    const mode_t maskAfter = umask(oldMask);
    EXPECT_EQ(maskAfter, 027u);
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    Entries expected;
    for (int t = 0; t < threads; ++t)
        for (int r = 0; r < rounds; ++r) {
            const std::string own = "own" + std::to_string(t) + "-" + std::to_string(r);
            expected.push_back(own + ".csv");
            expected.push_back(own + ".json");
            const std::string csv = readFile(dir.file(own + ".csv"));
            EXPECT_EQ(csv.rfind("thread " + std::to_string(t) + " round " + std::to_string(r) + "\n", 0), 0u);
            EXPECT_EQ(readFile(dir.file(own + ".json")), checksumLine(csv)) << own;
            EXPECT_EQ(modeOf(dir.file(own + ".csv")), 0640u) << own;
        }
    expected.push_back("shared.csv");
    expected.push_back("shared.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readFile(dir.file("shared.json")), checksumLine(readFile(dir.file("shared.csv"))));
    EXPECT_EQ(dir.entries(), expected);  // no temporary, no lock file
}

constexpr int inFlight = 4;

// Pair w's name, without an extension, or with one.
std::string pairName(int w, const char* extension = "")
{
    std::string name = "p";
    name += std::to_string(w);
    return name += extension;
}

struct ChildRun {
    int status = -1;
    std::string err;  // the child's standard error
};

// What writer w does at the end of the body of its file (0 the CSV, 1 the
// JSON); it sends a byte to `ready` once.
using Hook = std::function<void(int writer, int file, int ready)>;

// In a child process with `signal` at its default action, no core dumps and
// VFI_FILES_PAUSE=pause, inFlight threads replace their pairs p0..p3 ("old"
// before) by new ones, running hook in their bodies. The parent sends the
// child `signal` once every writer has sent its byte and `sendWhen` holds.
ChildRun signalWhileWriting(const ScratchDir& dir, int signal, bool abandon, const char* pause, const Hook& hook,
                            const std::function<bool()>& sendWhen)
{
    for (int w = 0; w < inFlight; ++w) {
        std::ofstream(dir.file(pairName(w, ".csv"))) << "old\n";
        std::ofstream(dir.file(pairName(w, ".json"))) << "old\n";
    }
    int ready[2], err[2];
    if (pipe(ready) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        setenv("VFI_FILES_PAUSE", pause, 1);
        if (abandon)
            abandonWritesOnInterrupt("writer");
        std::vector<std::thread> writers;
        for (int w = 0; w < inFlight; ++w)
            writers.emplace_back([&, w] {
                std::vector<FileToWrite> files = pairOf(dir, pairName(w), "new " + std::to_string(w) + "\n");
                for (int f = 0; f < 2; ++f)
                    files[f].body = [&, w, f, body = files[f].body](std::FILE* out,
                                                                    const std::vector<FileDigest>& earlier) {
                        const bool ok = body(out, earlier);
                        hook(w, f, ready[1]);
                        return ok;
                    };
                std::string error;
                if (!writeFilesTogether(files, error))
                    std::fprintf(stderr, "writer %d: %s\n", w, error.c_str());
            });
        for (std::thread& writer : writers)
            writer.join();
        _exit(0);  // not reached when the signal ends the child
    }
    close(ready[1]);
    close(err[1]);
    char byte;
    int readyWriters = 0;
    while (readyWriters < inFlight && read(ready[0], &byte, 1) == 1)
        ++readyWriters;
    EXPECT_EQ(readyWriters, inFlight);
    for (int k = 0; k < 1000 && !sendWhen(); ++k)
        usleep(5000);
    kill(child, signal);
    ChildRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, static_cast<std::size_t>(n));
    close(ready[0]);
    close(err[0]);
    EXPECT_EQ(waitpid(child, &run.status, 0), child);
    return run;
}

Entries pairNames()
{
    Entries names;
    for (int w = 0; w < inFlight; ++w) {
        names.push_back(pairName(w, ".csv"));
        names.push_back(pairName(w, ".json"));
    }
    return names;
}

void sendReady(int ready)
{
    const char byte = 'r';
    EXPECT_EQ(write(ready, &byte, 1), 1);
}

bool pairIs(const ScratchDir& dir, int w, bool isNew)
{
    const std::string name = pairName(w);
    const std::string csv = readFile(dir.file(name + ".csv"));
    const std::string json = readFile(dir.file(name + ".json"));
    return isNew ? csv == "new " + std::to_string(w) + "\n" && json == checksumLine(csv)
                 : csv == "old\n" && json == "old\n";
}

std::size_t abandonLines(const std::string& err)
{
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = err.find("writer: interrupted while writing ", at)) != std::string::npos; ++at)
        ++lines;
    return lines;
}

// A signal while every writer has its CSV's temporary written and pauses
// after it: an interrupt waits for every write, then ends the child, every
// pair new; an abandoning interrupt (a line for every writer) and other
// signals that end the process remove every writer's temporaries at once,
// every pair old.
TEST(WriteFilesTogetherThreads, ASignalWhileSeveralWritesAreInFlightActsForEveryOne)
{
    const struct {
        int signal;
        bool abandon;
        bool pairsNew;
    } cases[] = {{SIGTERM, false, true}, {SIGINT, true, false}, {SIGUSR1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + (c.abandon ? ", abandoning" : ""));
        ScratchDir dir;
        const ChildRun run = signalWhileWriting(
            dir, c.signal, c.abandon, "written:1000",
            [](int, int file, int ready) {
                if (file == 0)
                    sendReady(ready);
            },
            [] { return true; });
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status << ": " << run.err;
        for (int w = 0; w < inFlight; ++w)
            EXPECT_TRUE(pairIs(dir, w, c.pairsNew)) << "pair " << w;
        EXPECT_EQ(dir.entries(), pairNames());
        EXPECT_EQ(abandonLines(run.err), c.abandon ? static_cast<std::size_t>(inFlight) : 0u) << run.err;
    }
}

// A signal that ends the process while one writer is between its renames
// and the others are writing their JSON: it waits for the renames, then
// removes the others' temporaries. The renamed pair is whole and new, the
// others old, and no temporary or lock file is left.
TEST(WriteFilesTogetherThreads, ASignalWaitsForAWriterBetweenItsRenamesThenRemovesTheOthers)
{
    for (const bool abandon : {false, true}) {
        const int signal = abandon ? SIGTERM : SIGUSR2;
        SCOPED_TRACE("signal " + std::to_string(signal));
        ScratchDir dir;
        const ChildRun run = signalWhileWriting(
            dir, signal, abandon, "renamed:1000",
            [](int w, int file, int ready) {
                if (w == 0 && file == 0)
                    sendReady(ready);
                if (w > 0 && file == 1) {
                    sendReady(ready);
                    for (;;)
                        pause();  // until the signal ends the process
                }
            },
            [&] { return readFile(dir.file("p0.csv")) == "new 0\n"; });
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << run.status << ": " << run.err;
        EXPECT_TRUE(pairIs(dir, 0, true));
        for (int w = 1; w < inFlight; ++w)
            EXPECT_TRUE(pairIs(dir, w, false)) << "pair " << w;
        EXPECT_EQ(dir.entries(), pairNames());
        // Writer 0's files were in place when the interrupt acted: no line for it.
        EXPECT_EQ(abandonLines(run.err), abandon ? static_cast<std::size_t>(inFlight - 1) : 0u) << run.err;
    }
}

}  // namespace
