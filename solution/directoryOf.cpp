/*
 * Cuts a path at its last slash, without consulting the file system.
 */
#include "solution.h"

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
