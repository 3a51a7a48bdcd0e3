#include "solution.h"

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
