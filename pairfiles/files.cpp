#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "pairfiles.h"
#include "writeSignals.h"

// Files written together by one call, at most.
constexpr std::size_t maxTemporaries = 8;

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

void abandonWritesOnInterrupt(const std::string& who) { setAbandonOnInterrupt(who); }

// ---- pauses for tests ------------------------------------------------------

// VFI_FILES_PAUSE="<point>:<milliseconds>" makes the writer sleep at a point
// of the write, so that a test can act while it is there: "written" once the
// first temporary is written in full, "renamed" once the first target is
// replaced. False with error when the variable is malformed.
static bool readPause(const char*& point, long& milliseconds, std::string& error)
{
    point = nullptr;
    milliseconds = 0;
    const char* text = std::getenv("VFI_FILES_PAUSE");
    if (text == nullptr || *text == '\0')
        return true;
    const char* colon = std::strchr(text, ':');
    for (const char* name : {"written", "renamed"})
        if (colon != nullptr && std::strncmp(text, name, static_cast<std::size_t>(colon - text)) == 0 &&
            std::strlen(name) == static_cast<std::size_t>(colon - text))
            point = name;
    char* end = nullptr;
    if (colon != nullptr && colon[1] >= '0' && colon[1] <= '9') {
        errno = 0;
        milliseconds = std::strtol(colon + 1, &end, 10);
    }
    if (point == nullptr || end == nullptr || *end != '\0' || errno == ERANGE || milliseconds > 3600000) {
        error = std::string("VFI_FILES_PAUSE='") + text +
                "' is not usable: give written:<ms> or renamed:<ms>, ms from 0 to 3600000";
        point = nullptr;
        return false;
    }
    return true;
}

static void pauseAt(const char* point, const char* asked, long milliseconds)
{
    if (asked != nullptr && std::strcmp(point, asked) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- the lock of a target --------------------------------------------------

static std::string besideTarget(const std::string& path, const std::string& suffix);

namespace {

// The lock file of a set of targets: beside the first one, its name and ".lock".
std::string lockPathOf(const std::string& firstTarget) { return besideTarget(firstTarget, ".lock"); }

// While it lives, holds an exclusive flock on the lock file beside the first
// target, so that the renames of two writers of the same targets never
// interleave. Only the holder removes the file, before it lets the lock go;
// a writer that then finds it has locked a file no longer at the path (its
// holder removed it meanwhile) opens the path again. So the lock held is
// always that of the file at the path, and none is left behind. A file
// system without locks (flock refused as unsupported) gives none: the
// renames then run unordered, as they would without one.
class TargetLock {
public:
    TargetLock() = default;
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;
    ~TargetLock()
    {
        if (fd_ < 0)
            return;
        unlink(path_.c_str());
        close(fd_);  // lets the lock go
    }

    bool take(const std::string& firstTarget, std::string& error)
    {
        const std::string path = lockPathOf(firstTarget);
        for (;;) {
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EACCES)  // another user's lock file: a read-only descriptor locks it too
                fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                error = failure("open the lock file", path, errno);
                return false;
            }
            int locked;
            while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (locked != 0) {
                const int err = errno;
                close(fd);
                if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == EBADF) {
                    unlink(path.c_str());
                    return true;
                }
                error = failure("lock", path, err);
                return false;
            }
            struct stat held, atPath;
            if (fstat(fd, &held) == 0 && lstat(path.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
                held.st_ino == atPath.st_ino) {
                fd_ = fd;
                path_ = path;
                return true;
            }
            close(fd);
        }
    }

private:
    int fd_ = -1;
    std::string path_;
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
    // umask both reads and sets the mask: writers on other threads must not
    // read the zero set here for a moment.
    static std::mutex umaskLock;
    std::lock_guard<std::mutex> lock(umaskLock);
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
    return true;
}

// A name beside path: the target's name and suffix, the target's name cut
// short where both would exceed the longest name the directory's file system
// takes, so that the file fits wherever its target does.
static std::string besideTarget(const std::string& path, const std::string& suffix)
{
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    long nameMax = pathconf(directoryOf(path).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    std::string name = path.substr(nameStart);
    if (name.size() + suffix.size() > static_cast<std::size_t>(nameMax))
        name.resize(static_cast<std::size_t>(nameMax) > suffix.size() ? nameMax - suffix.size() : 0);
    return path.substr(0, nameStart) + name + suffix;
}

// The temporary's name beside path, with ".XXXXXX" for mkstemp.
static std::string temporaryTemplate(const std::string& path) { return besideTarget(path, ".XXXXXX"); }

// Creates a new temporary beside path as the writer's file `slot`, its name
// in temporary and where a signal handler finds it. Returns its descriptor,
// or -1 with error set: a name too long is the path's, anything else the
// directory's.
static int createTemporaryBeside(const std::string& path, WriterSignals& signals, std::size_t slot,
                                 std::string& temporary, std::string& error)
{
    temporary = temporaryTemplate(path);
    const int fd = signals.createTemporary(slot, temporary);
    if (fd >= 0)
        return fd;
    if (errno == ENAMETOOLONG)
        error = "cannot write " + path + ": the path is too long for a temporary file beside it (" +
                std::strerror(errno) + ")";
    else
        error = failure("create a file in", directoryOf(path), errno);
    return fd;
}

// Checks the target and creates and removes a temporary beside it, as the
// real write will, so that a bad path fails in a moment instead of after a
// long solve. As root, permission bits say little; only trying tells.
bool checkWritable(const std::string& path, std::string& error)
{
    mode_t mode;
    const char* pause = nullptr;
    long milliseconds = 0;
    if (!checkTarget(path, mode, error) || !readPause(pause, milliseconds, error))
        return false;
    WriterSignals signals(1, "");
    std::string probe;
    const int fd = createTemporaryBeside(path, signals, 0, probe, error);
    if (fd < 0)
        return false;
    close(fd);
    signals.forget(0);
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
                           WriterSignals& signals, std::size_t slot, std::string& temporary, FileDigest& digest,
                           std::string& error)
{
    const int fd = createTemporaryBeside(path, signals, slot, temporary, error);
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
        signals.forget(slot);
        unlink(temporary.c_str());
    }
    return ok;
}

// Every temporary lives in its target's directory so that rename() replaces
// the target in one step on the same file system: a reader sees the old file
// or the complete new one, never a part. All temporaries are written and
// synced before the first rename, so a failure on any file (a full disk, a
// file larger than the process may write) leaves every target as it was. A
// signal that ends the process while the temporaries are written removes
// them first; interrupts, and any signal during the renames, wait until the
// renames are done. Either way the old files or the new ones are left, and
// no temporary. The renames run under the targets' lock, so that another
// writer's renames come wholly before or after them. fsync of the directory
// makes the renames durable.
bool writeFilesTogether(const std::vector<FileToWrite>& files, std::string& error)
{
    if (files.size() > maxTemporaries) {
        error = "cannot write " + std::to_string(files.size()) + " files together: at most " +
                std::to_string(maxTemporaries);
        return false;
    }
    std::vector<mode_t> modes(files.size());
    for (std::size_t f = 0; f < files.size(); ++f)
        if (!checkTarget(files[f].path, modes[f], error))
            return false;
    const char* pause = nullptr;
    long milliseconds = 0;
    if (!readPause(pause, milliseconds, error))
        return false;

    std::string paths;
    for (const FileToWrite& file : files)
        paths += (paths.empty() ? "" : ", ") + file.path;
    WriterSignals signals(files.size(), abandonLine(paths));
    std::vector<std::string> temporaries(files.size());
    std::vector<FileDigest> digests;
    const auto removeFrom = [&](std::size_t first) {
        for (std::size_t f = first; f < files.size(); ++f) {
            signals.forget(f);
            if (!temporaries[f].empty())
                unlink(temporaries[f].c_str());
        }
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        FileDigest digest;
        const auto body = [&](std::FILE* out) { return files[f].body(out, digests); };
        if (!writeTemporary(files[f].path, body, modes[f], signals, f, temporaries[f], digest, error)) {
            temporaries[f].clear();
            removeFrom(0);
            return false;
        }
        digests.push_back(digest);
        if (f == 0)
            pauseAt("written", pause, milliseconds);
    }
    // Busy once the lock is held until it is let go: a signal that would
    // remove the temporaries waits for the renames and the lock file's removal.
    BusySection renaming;
    TargetLock lock;
    if (!files.empty() && !lock.take(files[0].path, error)) {
        removeFrom(0);
        return false;
    }
    renaming.enter();
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (std::rename(temporaries[f].c_str(), files[f].path.c_str()) != 0) {
            // Only a file system error gets here once the temporaries exist;
            // the files renamed before this one are new already.
            error = failure("replace", files[f].path, errno);
            removeFrom(f);
            return false;
        }
        signals.forget(f);
        if (f == 0)
            pauseAt("renamed", pause, milliseconds);
    }
    signals.renamed();
    for (const FileToWrite& file : files) {
        const int dirFd = open(directoryOf(file.path).c_str(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            fsync(dirFd);
            close(dirFd);
        }
    }
    return true;
}
