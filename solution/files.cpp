#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "solution.h"

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string metadataPath(const std::string& csvPath)
{
    const std::string extension = ".csv";
    const auto slash = csvPath.find_last_of('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    // "dir/.csv" is a hidden file named ".csv", not an empty name with an extension.
    if (csvPath.size() > nameStart + extension.size() &&
        csvPath.compare(csvPath.size() - extension.size(), extension.size(), extension) == 0)
        return csvPath.substr(0, csvPath.size() - extension.size()) + ".json";
    return csvPath + ".json";
}

static std::string failure(const std::string& what, const std::string& path, int err)
{
    return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// ---- signals held while files are replaced --------------------------------

static const int heldSignals[] = {SIGINT, SIGTERM, SIGHUP};
static volatile std::sig_atomic_t heldSignal = 0;

extern "C" void holdSignal(int signal) { heldSignal = signal; }

namespace {

// While one lives, SIGINT, SIGTERM and SIGHUP are recorded instead of ending
// the program, on whichever thread they arrive (the device layer's workers
// may take them). On destruction the old handling returns and a recorded
// signal is raised again: it ends the program as it would have, but only once
// the files are complete or gone. A signal the program ignores stays ignored.
struct SignalsHeld {
    struct sigaction old[std::size(heldSignals)];
    SignalsHeld()
    {
        heldSignal = 0;
        struct sigaction hold {};
        hold.sa_handler = holdSignal;
        sigemptyset(&hold.sa_mask);
        hold.sa_flags = SA_RESTART;  // writes and syncs go on rather than fail with EINTR
        for (std::size_t k = 0; k < std::size(heldSignals); ++k) {
            sigaction(heldSignals[k], nullptr, &old[k]);
            if (old[k].sa_handler != SIG_IGN)
                sigaction(heldSignals[k], &hold, nullptr);
        }
    }
    ~SignalsHeld()
    {
        for (std::size_t k = 0; k < std::size(heldSignals); ++k)
            sigaction(heldSignals[k], &old[k], nullptr);
        if (heldSignal != 0)
            raise(heldSignal);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace

// ---- targets ---------------------------------------------------------------

static const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

// A target may be missing or a regular file; anything else (a symbolic link
// included, which is not followed) is refused. mode receives the permission
// bits the new file gets: the old file's, or those of a plain create.
static bool checkTarget(const std::string& path, mode_t& mode, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = "cannot write " + path + ": it is " + kindOf(st.st_mode) + ", not a regular file";
            return false;
        }
        mode = st.st_mode & 07777;
        return true;
    }
    // A missing directory on the way is for the temporary to report.
    if (errno != ENOENT && errno != ENOTDIR) {
        error = failure("write", path, errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
    return true;
}

// Creates a new file "path.XXXXXX" beside path; the temporary's name goes to
// temporary. Returns its descriptor, or -1 with error set.
static int createTemporaryBeside(const std::string& path, std::string& temporary, std::string& error)
{
    temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        error = failure("create a file in", directoryOf(path), errno);
    return fd;
}

// Checks the target and creates and removes a temporary beside it, as the
// real write will, so that a bad path fails in a moment instead of after a
// long solve. As root, permission bits say little; only trying tells.
bool checkWritable(const std::string& path, std::string& error)
{
    mode_t mode;
    if (!checkTarget(path, mode, error))
        return false;
    const SignalsHeld held;
    std::string probe;
    const int fd = createTemporaryBeside(path, probe, error);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// ---- writing ---------------------------------------------------------------

// FNV-1a, 64 bits: offset basis 14695981039346656037, prime 1099511628211.
std::uint64_t fnv1a64(const unsigned char* bytes, std::size_t n, std::uint64_t hash)
{
    for (std::size_t k = 0; k < n; ++k) {
        hash ^= bytes[k];
        hash *= 1099511628211u;
    }
    return hash;
}

// The size and checksum of the bytes of the file open as fd, read back from it.
static bool digestOf(int fd, FileDigest& digest, int& err)
{
    digest = FileDigest{};
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(digest.bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0)
            return true;
        digest.fnv1a64 = fnv1a64(buffer, static_cast<std::size_t>(n), digest.fnv1a64);
        digest.bytes += static_cast<std::uint64_t>(n);
    }
}

// Runs body on the stream, then flushes and syncs it; on failure returns false
// with the errno that tells why (EIO when body failed without setting one).
static bool writeAndSync(std::FILE* out, const std::function<bool(std::FILE*)>& body, int& err)
{
    errno = 0;
    if (!body(out) || std::ferror(out)) {
        err = errno != 0 ? errno : EIO;
        return false;
    }
    if (std::fflush(out) != 0 || fsync(fileno(out)) != 0) {
        err = errno;
        return false;
    }
    return true;
}

// Writes one file's temporary in full, with the given mode, and digests it.
// On failure the temporary is gone and error says why.
static bool writeTemporary(const std::string& path, const std::function<bool(std::FILE*)>& body, mode_t mode,
                           std::string& temporary, FileDigest& digest, std::string& error)
{
    const int fd = createTemporaryBeside(path, temporary, error);
    if (fd < 0)
        return false;
    int err = 0;
    bool ok = fchmod(fd, mode) == 0;  // mkstemp makes the file 0600
    if (!ok)
        err = errno;
    std::FILE* out = ok ? fdopen(fd, "w") : nullptr;
    if (ok && out == nullptr) {
        ok = false;
        err = errno;
    }
    if (out == nullptr) {
        close(fd);
    } else {
        ok = writeAndSync(out, body, err) && digestOf(fd, digest, err);
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
    }
    if (!ok) {
        error = failure("write", path, err);
        unlink(temporary.c_str());
    }
    return ok;
}

// Every temporary lives in its target's directory so that rename() replaces
// the target in one step on the same file system: a reader sees the old file
// or the complete new one, never a part. All temporaries are written and
// synced before the first rename, so a failure on any file (a full disk)
// leaves every target as it was; signals wait until the renames are done, so
// an interrupt leaves the old files or the new ones and no temporary. fsync
// of the directory makes the renames durable.
bool writeFilesTogether(const std::vector<FileToWrite>& files, std::string& error)
{
    std::vector<mode_t> modes(files.size());
    for (std::size_t f = 0; f < files.size(); ++f)
        if (!checkTarget(files[f].path, modes[f], error))
            return false;

    const SignalsHeld held;
    std::vector<std::string> temporaries;
    std::vector<FileDigest> digests;
    const auto removeTemporaries = [&] {
        for (const std::string& temporary : temporaries)
            unlink(temporary.c_str());
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::string temporary;
        FileDigest digest;
        const auto body = [&](std::FILE* out) { return files[f].body(out, digests); };
        if (!writeTemporary(files[f].path, body, modes[f], temporary, digest, error)) {
            removeTemporaries();
            return false;
        }
        temporaries.push_back(temporary);
        digests.push_back(digest);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (std::rename(temporaries[f].c_str(), files[f].path.c_str()) != 0) {
            // Only a file system error gets here once the temporaries exist;
            // the files renamed before this one are new already.
            error = failure("replace", files[f].path, errno);
            for (std::size_t later = f; later < files.size(); ++later)
                unlink(temporaries[later].c_str());
            return false;
        }
    }
    for (const FileToWrite& file : files) {
        const int dirFd = open(directoryOf(file.path).c_str(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            fsync(dirFd);
            close(dirFd);
        }
    }
    return true;
}
