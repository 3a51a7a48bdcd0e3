#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "solution.h"

// Creates and removes a temporary beside path, as the real write will, so that
// a bad path fails in a moment instead of after a long solve. As root,
// permission bits say little; only trying tells.
bool checkWritable(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    std::string probe = path + ".XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        error = "cannot create a file in " + directoryOf(path) + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}
