#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "solution.h"

static std::string failure(const std::string& what, const std::string& path, int err) {
    return "cannot " + what + " " + path + ": " + std::strerror(err);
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
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = failure("create a file in", directoryOf(path), errno);
        return false;
    }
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
