#pragma once
// Helpers of the vfi-solution tests: a CSV reader that parses what the
// program wrote and a file's permission bits, beside the runner for the
// program itself.

#include <sys/types.h>

#include <string>
#include <vector>

#include "programRun.h"

// One column a vector, parsed with strtod/strtol; rows as in the file.
struct SolutionCsv {
    std::string header;
    std::vector<long> kIndex, zIndex, policyIndex;
    std::vector<double> k, z, value, kNext, consumption, eulerLog10;
};

// Reads the CSV; fails the current test (and returns false) on a malformed line.
bool readSolutionCsv(const std::string& path, SolutionCsv& csv);

// The permission bits of the file at path; fails the current test where it cannot be read.
mode_t modeOf(const std::string& path);
