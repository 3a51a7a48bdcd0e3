// Writing files together: every target holds its old contents or the complete
// new ones, a failure or an interrupt at any point leaves no temporary and no
// mixed pair, replaced files keep their permission bits, and targets that are
// not regular files are refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pairfiles.h"
#include "testSupport.h"

namespace {

using Entries = std::vector<std::string>;

// A body that writes text, as the CSV and JSON bodies write theirs.
FileToWrite textFile(const std::string& path, const std::string& text)
{
    return {path,
            [text](std::FILE* out, const std::vector<FileDigest>&) { return std::fputs(text.c_str(), out) >= 0; }};
}

// A body that writes half a line and fails as a full disk does.
FileToWrite fullDisk(const std::string& path)
{
    return {path, [](std::FILE* out, const std::vector<FileDigest>&) {
                std::fputs("half a line", out);
                errno = ENOSPC;
                return false;
            }};
}

// In a child process with `signal` at its default action and no core dumps:
// replaces the pair a.csv ("old csv") and a.json ("old json") in dir by
// "new csv" and "new json", the child sending itself `signal` three bytes
// into file `during` (0 the CSV, 1 the JSON); with abandon, after
// abandonWritesOnInterrupt. Returns the child's wait status.
int pairWriteSignalled(const ScratchDir& dir, int signal, int during, bool abandon = false)
{
    std::ofstream(dir.file("a.csv")) << "old csv\n";
    std::ofstream(dir.file("a.json")) << "old json\n";
    const auto signalled = [&](int file, const std::string& text) {
        return FileToWrite{dir.file(file == 0 ? "a.csv" : "a.json"),
                           [=](std::FILE* out, const std::vector<FileDigest>&) {
                               std::fputs(text.substr(0, 3).c_str(), out);
                               std::fflush(out);
                               if (file == during)
                                   kill(getpid(), signal);
                               return std::fputs(text.substr(3).c_str(), out) >= 0;
                           }};
    };
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        if (abandon)
            abandonWritesOnInterrupt("writer");
        std::string error;
        writeFilesTogether({signalled(0, "new csv\n"), signalled(1, "new json\n")}, error);
        _exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return -1;
    }
    return status;
}

bool writeText(const std::string& path, const std::string& text, std::string& error)
{
    return writeFilesTogether({textFile(path, text)}, error);
}

TEST(WriteFilesTogether, CreatesTheFileWithThePlainCreateMode)
{
    ScratchDir dir;
    const mode_t old = umask(022);
    std::string error;
    const bool ok = writeText(dir.file("a.csv"), "x,y\n1,2\n", error);
    umask(old);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(readFile(dir.file("a.csv")), "x,y\n1,2\n");
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
    EXPECT_EQ(modeOf(dir.file("a.csv")), 0644u);
}

TEST(WriteFilesTogether, ReplacesExistingFilesWholeAndKeepsTheirPermissionBits)
{
    for (const mode_t mode : {0600u, 0640u, 0444u, 0755u}) {
        ScratchDir dir;
        std::ofstream(dir.file("a.csv")) << std::string(10000, 'o');
        std::ofstream(dir.file("a.json")) << "{}";
        chmod(dir.file("a.csv").c_str(), mode);
        chmod(dir.file("a.json").c_str(), mode & 0700);
        std::string error;
        ASSERT_TRUE(writeFilesTogether(
            {textFile(dir.file("a.csv"), "short\n"), textFile(dir.file("a.json"), "{\"new\": 1}\n")}, error))
            << error;
        EXPECT_EQ(readFile(dir.file("a.csv")), "short\n");
        EXPECT_EQ(readFile(dir.file("a.json")), "{\"new\": 1}\n");
        EXPECT_EQ(modeOf(dir.file("a.csv")), mode) << std::oct << mode;
        EXPECT_EQ(modeOf(dir.file("a.json")), mode & 0700) << std::oct << mode;
        EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"}));
    }
}

// The later file is given the size and checksum of the bytes of the earlier one.
TEST(WriteFilesTogether, PassesTheDigestOfTheFirstFileToTheSecond)
{
    ScratchDir dir;
    const std::string csv = "k,v\n1,2\n3,4\n";
    FileDigest seen;
    std::string error;
    ASSERT_TRUE(writeFilesTogether({textFile(dir.file("a.csv"), csv),
                                    {dir.file("a.json"),
                                     [&](std::FILE* out, const std::vector<FileDigest>& earlier) {
                                         seen = earlier.at(0);
                                         return std::fputs("{}\n", out) >= 0;
                                     }}},
                                   error))
        << error;
    EXPECT_EQ(seen.bytes, csv.size());
    EXPECT_EQ(seen.fnv1a64, fnv1a64(reinterpret_cast<const unsigned char*>(csv.data()), csv.size()));
}

// Published FNV-1a 64-bit test vectors.
TEST(Fnv1a64, MatchesTheReferenceValues)
{
    const struct {
        const char* text;
        std::uint64_t hash;
    } cases[] = {{"", 0xcbf29ce484222325u}, {"a", 0xaf63dc4c8601ec8cu}, {"foobar", 0x85944171f73967e8u}};
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text);
        EXPECT_EQ(fnv1a64(bytes, std::strlen(c.text)), c.hash) << c.text;
    }
}

// A full disk on the first or the second file: neither target changes and no
// temporary stays.
TEST(WriteFilesTogether, FailureOnEitherFileLeavesTheOldPairAndNoTemporary)
{
    for (const bool onSecond : {false, true}) {
        ScratchDir dir;
        std::ofstream(dir.file("a.csv")) << "old csv\n";
        std::ofstream(dir.file("a.json")) << "old json\n";
        std::string error;
        const bool ok =
            writeFilesTogether({onSecond ? textFile(dir.file("a.csv"), "new csv\n") : fullDisk(dir.file("a.csv")),
                                onSecond ? fullDisk(dir.file("a.json")) : textFile(dir.file("a.json"), "new json\n")},
                               error);
        EXPECT_FALSE(ok);
        const std::string failed = dir.file(onSecond ? "a.json" : "a.csv");
        EXPECT_EQ(error, "cannot write " + failed + ": No space left on device");
        EXPECT_EQ(readFile(dir.file("a.csv")), "old csv\n") << onSecond;
        EXPECT_EQ(readFile(dir.file("a.json")), "old json\n") << onSecond;
        EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"})) << onSecond;
    }
}

// The first target turns into a directory while the second file is written:
// the temporaries are complete and only the rename fails. None is left.
TEST(WriteFilesTogether, FailedRenameLeavesNoTemporary)
{
    ScratchDir dir;
    const std::string first = dir.file("a.csv");
    std::string error;
    EXPECT_FALSE(writeFilesTogether({textFile(first, "data\n"),
                                     {dir.file("a.json"),
                                      [&](std::FILE* out, const std::vector<FileDigest>&) {
                                          std::filesystem::create_directory(first);
                                          return std::fputs("{}\n", out) >= 0;
                                      }}},
                                    error));
    EXPECT_EQ(error, "cannot replace " + first + ": Is a directory");
    EXPECT_EQ(dir.entries(), Entries{"a.csv"});
    EXPECT_TRUE(std::filesystem::is_empty(first));
}

// Directories no file can be created in, even by root.
TEST(WriteFilesTogether, UnwritableDirectoryIsAClearError)
{
    ScratchDir dir;
    std::ofstream(dir.file("plain")) << "a file, not a directory\n";
    for (const std::string& path : {dir.file("missing/a.csv"), dir.file("plain/a.csv"), std::string("/proc/a.csv")}) {
        std::string error;
        EXPECT_FALSE(writeText(path, "data\n", error)) << path;
        EXPECT_EQ(error.rfind("cannot create a file in ", 0), 0u) << error;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_EQ(dir.entries(), Entries{"plain"});
}

// Targets that exist and are not regular files, made in dir under "target".
struct NonRegular {
    const char* kind;
    void (*make)(const std::string& path);
};

const NonRegular nonRegularTargets[] = {
    {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
    {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
    {"a socket",
     [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         close(fd);
     }},
    {"a symbolic link",
     [](const std::string& p) {
         std::ofstream(p + ".real") << "kept\n";
         std::filesystem::create_symlink(p + ".real", p);
     }},
    {"a symbolic link", [](const std::string& p) { std::filesystem::create_symlink(p + ".nowhere", p); }},
};

TEST(WriteFilesTogether, RefusesTargetsThatAreNotRegularFilesAndWritesNothing)
{
    for (const NonRegular& target : nonRegularTargets) {
        ScratchDir dir;
        target.make(dir.file("target"));
        const Entries before = dir.entries();
        for (const bool onSecond : {false, true}) {
            const std::string path = dir.file("target");
            const std::string other = dir.file(onSecond ? "first.csv" : "second.json");
            std::string error;
            const std::string refusal = "cannot write " + path + ": it is " + target.kind + ", not a regular file";
            const bool ok = onSecond ? writeFilesTogether({textFile(other, "x\n"), textFile(path, "y\n")}, error)
                                     : writeFilesTogether({textFile(path, "x\n"), textFile(other, "y\n")}, error);
            EXPECT_FALSE(ok) << target.kind;
            EXPECT_EQ(error, refusal);
            EXPECT_FALSE(checkWritable(path, error)) << target.kind;
            EXPECT_EQ(error, refusal);
            EXPECT_EQ(dir.entries(), before) << target.kind;
        }
        if (std::filesystem::exists(dir.file("target.real"))) {
            EXPECT_EQ(readFile(dir.file("target.real")), "kept\n");
        }
    }
    // A character device.
    std::string error;
    EXPECT_FALSE(writeText("/dev/null", "x\n", error));
    EXPECT_EQ(error, "cannot write /dev/null: it is a character device, not a regular file");
}

TEST(CheckWritable, AcceptsAWritablePathOrARegularFileAndLeavesNothing)
{
    ScratchDir dir;
    std::string error;
    EXPECT_TRUE(checkWritable(dir.file("a.csv"), error)) << error;
    EXPECT_TRUE(dir.entries().empty());
    std::ofstream(dir.file("b.csv")) << "old\n";
    EXPECT_TRUE(checkWritable(dir.file("b.csv"), error)) << error;
    EXPECT_EQ(dir.entries(), Entries{"b.csv"});
    EXPECT_EQ(readFile(dir.file("b.csv")), "old\n");
}

TEST(CheckWritable, RejectsWhatTheWriteWouldFailOn)
{
    ScratchDir dir;
    for (const std::string& path : {dir.file("missing/a.csv"), std::string("/proc/a.csv")}) {
        std::string error;
        EXPECT_FALSE(checkWritable(path, error)) << path;
        EXPECT_EQ(error.rfind("cannot create a file in ", 0), 0u) << error;
    }
    EXPECT_TRUE(dir.entries().empty());
}

// SIGINT or SIGTERM arriving while the first or the second file is being
// written, in a child process: the signal still ends the child, but only
// after both renames, so the new pair is in place and no temporary is left.
TEST(WriteFilesTogether, InterruptAtAnyPointLeavesTheOldOrTheNewPairAndNoTemporary)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const int during : {0, 1}) {
            ScratchDir dir;
            const int status = pairWriteSignalled(dir, signal, during);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "signal " << signal << " during file " << during;
            EXPECT_EQ(readFile(dir.file("a.csv")), "new csv\n");
            EXPECT_EQ(readFile(dir.file("a.json")), "new json\n");
            EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"}));
        }
    }
}

// Where the launcher kills soon after it interrupts (an MPI job), an
// interrupt abandons the write at once instead: the child ends by it, the
// temporaries are gone and the old pair is intact.
TEST(WriteFilesTogether, AnInterruptAbandonsTheWriteWhenAskedTo)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const int during : {0, 1}) {
            ScratchDir dir;
            const int status = pairWriteSignalled(dir, signal, during, true);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "signal " << signal << " during file " << during << ", status " << status;
            EXPECT_EQ(readFile(dir.file("a.csv")), "old csv\n") << "signal " << signal;
            EXPECT_EQ(readFile(dir.file("a.json")), "old json\n") << "signal " << signal;
            EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"})) << "signal " << signal;
        }
    }
}

// Starts a child that writes the pair a.csv ("run <run>") and a.json (the
// CSV's checksum, as the metadata records it) in dir, with VFI_FILES_PAUSE
// set to pause (none when empty). Returns its process id.
pid_t startPairWriter(const ScratchDir& dir, const std::string& run, const std::string& pause)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (pause.empty())
        unsetenv("VFI_FILES_PAUSE");
    else
        setenv("VFI_FILES_PAUSE", pause.c_str(), 1);
    const FileToWrite csv = textFile(dir.file("a.csv"), "run " + run + "\n");
    const FileToWrite json = {dir.file("a.json"), [](std::FILE* out, const std::vector<FileDigest>& earlier) {
                                  return std::fprintf(out, "%016llx\n",
                                                      static_cast<unsigned long long>(earlier.at(0).fnv1a64)) > 0;
                              }};
    std::string error;
    const bool written = writeFilesTogether({csv, json}, error);
    if (!written)
        std::fprintf(stderr, "writer %s: %s\n", run.c_str(), error.c_str());
    _exit(written ? 0 : 1);
}

bool exitedWell(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The JSON left holds the checksum of the CSV left: one run wrote both.
void expectOneRunsPair(const ScratchDir& dir)
{
    const std::string csv = readFile(dir.file("a.csv"));
    char checksum[18];
    std::snprintf(
        checksum, sizeof checksum, "%016llx\n",
        static_cast<unsigned long long>(fnv1a64(reinterpret_cast<const unsigned char*>(csv.data()), csv.size())));
    EXPECT_EQ(readFile(dir.file("a.json")), checksum) << "the CSV left: " << csv;
    EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"}));  // no temporary, no lock file
}

// A writer that replaces the pair while another is between its two renames
// waits for it, and then replaces both files: its pair is left whole.
TEST(WriteFilesTogether, TwoWritersOfOnePairLeaveOneRunsPair)
{
    ScratchDir dir;
    const pid_t slow = startPairWriter(dir, "slow", "renamed:1500");
    for (int k = 0;
         k < 500 && !(std::filesystem::exists(dir.file("a.csv")) && readFile(dir.file("a.csv")) == "run slow\n"); ++k)
        usleep(10000);
    ASSERT_EQ(readFile(dir.file("a.csv")), "run slow\n") << "the slow writer never renamed its CSV";
    const pid_t fast = startPairWriter(dir, "fast", "");
    EXPECT_TRUE(exitedWell(fast));
    EXPECT_TRUE(exitedWell(slow));
    EXPECT_EQ(readFile(dir.file("a.csv")), "run fast\n");
    expectOneRunsPair(dir);
}

// Many writers at once, each pausing between its renames: one run's pair.
TEST(WriteFilesTogether, ManyWritersOfOnePairLeaveOneRunsPair)
{
    ScratchDir dir;
    std::vector<pid_t> writers;
    for (int w = 0; w < 12; ++w)
        writers.push_back(startPairWriter(dir, std::to_string(w), w % 2 == 0 ? "renamed:30" : ""));
    for (const pid_t writer : writers)
        EXPECT_TRUE(exitedWell(writer));
    expectOneRunsPair(dir);
}

// A pause asked of the writer in a form it does not take is refused, before
// anything is written.
TEST(WriteFilesTogether, RefusesAMalformedPause)
{
    ScratchDir dir;
    for (const char* pause : {"renamed", "written:", "written:-1", "written:1s", "sleep:10", "renamedx:10"}) {
        setenv("VFI_FILES_PAUSE", pause, 1);
        std::string error;
        EXPECT_FALSE(writeText(dir.file("a.csv"), "data\n", error)) << pause;
        EXPECT_NE(error.find(std::string("VFI_FILES_PAUSE='") + pause + "' is not usable"), std::string::npos) << error;
        EXPECT_FALSE(checkWritable(dir.file("a.csv"), error)) << pause;
    }
    unsetenv("VFI_FILES_PAUSE");
    EXPECT_TRUE(dir.entries().empty());
}

// Every other signal whose default action ends the process, arriving while
// the first or the second file is written: the child ends by it, the
// temporaries are gone and the old pair is intact. Faults sent by a process
// are among them; the child dumps no core.
TEST(WriteFilesTogether, ASignalThatEndsTheProcessRemovesTheTemporariesFirst)
{
    const int signals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,  SIGVTALRM, SIGPROF,
                           SIGIO,   SIGPWR,  SIGSEGV, SIGBUS,  SIGABRT, SIGRTMIN, SIGRTMAX};
    for (const int signal : signals) {
        for (const int during : {0, 1}) {
            ScratchDir dir;
            const int status = pairWriteSignalled(dir, signal, during);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "signal " << signal << " during file " << during << ", status " << status;
            EXPECT_EQ(readFile(dir.file("a.csv")), "old csv\n") << "signal " << signal;
            EXPECT_EQ(readFile(dir.file("a.json")), "old json\n") << "signal " << signal;
            EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"})) << "signal " << signal;
        }
    }
}

// A file larger than the process may write (ulimit -f) fails as a write error,
// on either file, instead of ending the process with SIGXFSZ; the old pair is
// intact, no temporary is left, and SIGXFSZ has its old action again.
TEST(WriteFilesTogether, AFileLargerThanTheProcessMayWriteIsAWriteError)
{
    for (const bool onSecond : {false, true}) {
        ScratchDir dir;
        std::ofstream(dir.file("a.csv")) << "old csv\n";
        std::ofstream(dir.file("a.json")) << "old json\n";
        const std::string large(100000, 'x');
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit fileSize{10000, 10000};
            setrlimit(RLIMIT_FSIZE, &fileSize);
            std::signal(SIGXFSZ, SIG_DFL);
            std::string error;
            const bool ok = writeFilesTogether({textFile(dir.file("a.csv"), onSecond ? "new csv\n" : large),
                                                textFile(dir.file("a.json"), onSecond ? large : "{}\n")},
                                               error);
            struct sigaction after {};
            sigaction(SIGXFSZ, nullptr, &after);
            const std::string expected = "cannot write " + dir.file(onSecond ? "a.json" : "a.csv") + ": File too large";
            _exit(ok ? 2 : error != expected ? 3 : after.sa_handler != SIG_DFL ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", " << onSecond;
        EXPECT_EQ(readFile(dir.file("a.csv")), "old csv\n");
        EXPECT_EQ(readFile(dir.file("a.json")), "old json\n");
        EXPECT_EQ(dir.entries(), (Entries{"a.csv", "a.json"}));
    }
}

// A target whose name the file system takes gets a temporary whose name it
// takes too, up to the longest name (255 bytes here); a longer name is
// refused as too long, and so is a path that leaves no room for the
// temporary's, each naming the path, not the directory.
TEST(WriteFilesTogether, ATemporaryFitsWhereverItsTargetFits)
{
    ScratchDir dir;
    for (const std::size_t length : {1u, 248u, 249u, 250u, 254u, 255u}) {
        const std::string name = std::string(length - 1, 'n') + "c";
        std::string error;
        EXPECT_TRUE(checkWritable(dir.file(name), error)) << length << ": " << error;
        ASSERT_TRUE(writeText(dir.file(name), "data\n", error)) << length << ": " << error;
        EXPECT_EQ(readFile(dir.file(name)), "data\n");
        EXPECT_EQ(dir.entries(), Entries{name}) << length;
        std::filesystem::remove(dir.file(name));
    }
    const std::string tooLong = dir.file(std::string(256, 'n'));
    std::string error;
    EXPECT_FALSE(writeText(tooLong, "data\n", error));
    EXPECT_EQ(error, "cannot write " + tooLong + ": File name too long");
    EXPECT_FALSE(checkWritable(tooLong, error));
    EXPECT_EQ(error, "cannot write " + tooLong + ": File name too long");

    // Directories nested until a target of a short name has a path of 4095
    // bytes, the longest there is (PATH_MAX counts the terminating zero): the
    // temporary's path does not fit.
    const std::size_t pathMax = 4095, nameLength = 100;
    std::string deep = dir.path;
    while (deep.size() + 201 + 2 <= pathMax - nameLength - 1) {
        deep += "/" + std::string(200, 'd');
        std::filesystem::create_directory(deep);
    }
    deep += "/" + std::string(pathMax - nameLength - 1 - deep.size() - 1, 'd');
    std::filesystem::create_directory(deep);
    const std::string nearLimit = deep + "/" + std::string(nameLength, 'n');
    ASSERT_EQ(nearLimit.size(), pathMax);
    EXPECT_FALSE(writeText(nearLimit, "data\n", error));
    EXPECT_EQ(error, "cannot write " + nearLimit +
                         ": the path is too long for a temporary file beside it (File name too long)");
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST(MetadataPath, SitsBesideTheCsv)
{
    EXPECT_EQ(metadataPath("solution.csv"), "solution.json");
    EXPECT_EQ(metadataPath("out/run.1.csv"), "out/run.1.json");
    EXPECT_EQ(metadataPath("table"), "table.json");
    EXPECT_EQ(metadataPath("a.csv/b"), "a.csv/b.json");
    EXPECT_EQ(metadataPath("dir/.csv"), "dir/.csv.json");
}

}  // namespace
