#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "solution.h"

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string metadataPath(const std::string& csvPath) {
    const std::string extension = ".csv";
    const auto slash = csvPath.find_last_of('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    // "dir/.csv" is a hidden file named ".csv", not an empty name with an extension.
    if (csvPath.size() > nameStart + extension.size() &&
        csvPath.compare(csvPath.size() - extension.size(), extension.size(), extension) == 0)
        return csvPath.substr(0, csvPath.size() - extension.size()) + ".json";
    return csvPath + ".json";
}

static std::string failure(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// Creates a new file "path.XXXXXX" beside path; the temporary's name goes to
// temporary. Returns its descriptor, or -1 with error set.
static int createTemporaryBeside(const std::string& path, std::string& temporary,
                                 std::string& error) {
    temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) error = failure("create a file in", directoryOf(path), errno);
    return fd;
}

// Creates and removes a temporary beside path, as the real write will, so that
// a bad path fails in a moment instead of after a long solve. As root,
// permission bits say little; only trying tells.
bool checkWritable(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    std::string probe;
    const int fd = createTemporaryBeside(path, probe, error);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Runs body on the stream, then flushes and syncs it; on failure returns false
// with the errno that tells why (EIO when body failed without setting one).
static bool writeAndSync(std::FILE* out, const std::function<bool(std::FILE*)>& body, int& err) {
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

// The temporary lives in the target's directory so that rename() replaces the
// target in one step on the same file system: a reader sees the old file or
// the complete new one, never a part. fsync before the rename keeps a crash
// from leaving a renamed but empty file; fsync of the directory makes the
// rename itself durable.
bool writeFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& body,
                         std::string& error) {
    std::string temporary;
    const int fd = createTemporaryBeside(path, temporary, error);
    if (fd < 0) return false;
    // mkstemp makes the file 0600; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        error = failure("write", temporary, errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    int err = 0;
    bool ok = writeAndSync(out, body, err);
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = failure("write", path, err);
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = failure("replace", path, errno);
        unlink(temporary.c_str());
        return false;
    }
    const int dirFd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}
