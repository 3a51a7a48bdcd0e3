/*
 * Parses a solution CSV into parallel vectors, one entry per row in each, and reads a file's mode.
 * Problems are recorded as non-fatal failures of the running test, so control returns to the
 * caller, who has to look at the result.
 */
#include "testSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

bool readSolutionCsv(const std::string& path, SolutionCsv& csv)
{
    std::ifstream in(path);
    // A file that cannot be opened ends up here too, as does an empty one.
    if (!std::getline(in, csv.header)) {
        ADD_FAILURE() << path << ": no header line";
        return false;
    }
    std::string line;
    long lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');)
            f.push_back(cell);
        // An empty line has no fields and is refused, as is a row whose ninth cell is empty, since
        // getline yields nothing after a final comma.
        if (f.size() != 9) {
            ADD_FAILURE() << path << ":" << lineNumber << ": " << f.size() << " fields: " << line;
            return false;
        }
        auto whole = [&](const std::string& s) {
            char* end = nullptr;
            const long v = std::strtol(s.c_str(), &end, 10);
            if (s.empty() || *end != '\0')
                ADD_FAILURE() << "not an integer: '" << s << "'";
            return v;
        };
        auto real = [&](const std::string& s) {
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            if (s.empty() || *end != '\0')
                ADD_FAILURE() << "not a number: '" << s << "'";
            return v;
        };
        csv.kIndex.push_back(whole(f[0]));
        csv.k.push_back(real(f[1]));
        csv.zIndex.push_back(whole(f[2]));
        csv.z.push_back(real(f[3]));
        csv.value.push_back(real(f[4]));
        csv.policyIndex.push_back(whole(f[5]));
        csv.kNext.push_back(real(f[6]));
        csv.consumption.push_back(real(f[7]));
        csv.eulerLog10.push_back(real(f[8]));
    }
    // A bad number does not stop the reading; it shows up here, along with failures the test
    // recorded before this call.
    return !::testing::Test::HasFailure();
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}
