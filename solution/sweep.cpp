/*
 * Turns the text of --sweep arguments into the list of solves to run, and names the files a sweep
 * writes. parseSweepAxis reads one NAME=LIST into an axis whose values stay text; sweepPoints then
 * combines the values of the axes over a base choice of settings and gathers what is refused. Both
 * return false with the reason in error. The path functions share one rule for dropping a .csv
 * ending, so the solves and the summary of one output get the same prefix.
 */
#include <cmath>
#include <cstdlib>

#include "solution.h"

namespace {

bool parseWhole(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // When nothing converts, end stays at the start, so "x" fails on *end; the empty text has its
    // '\0' there already and needs its own test.
    return !text.empty() && *end == '\0';
}

bool parseReal(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts inf and nan and turns 1e999 into infinity; isfinite keeps these out of a
    // range.
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Empty parts are kept: "1,,2" gives three and the empty text gives one, which is how
// parseSweepAxis finds a missing value.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

// The shortest text that reads back to value.
std::string shortest(double value)
{
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// A range's point to 15 significant digits, the text then read as --set
// reads it: 0.3:0.4:11 gives 0.31, not the 0.30999999999999994 of its sum.
std::string decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

bool isIntegerSetting(int index)
{
    return index == settingIndex::block_size || index == settingIndex::nk || index == settingIndex::nz ||
           index == settingIndex::howard || index == settingIndex::maxsteps;
}

}  // namespace

bool parseSweepAxis(const std::string& text, SweepAxis& axis, std::string& error)
{
    const std::string where = "--sweep " + text + ": ";
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        error = where + "expected NAME=LIST";
        return false;
    }
    axis.name = text.substr(0, equals);
    const int index = settingIndexOf(axis.name);
    if (index < 0) {
        error = where + "'" + axis.name + "' is no setting (" + settingNames() + ")";
        return false;
    }
    const std::string list = text.substr(equals + 1);
    axis.values.clear();
    // One colon anywhere makes the list a range. Otherwise the values are kept as typed, and
    // chooseSetting judges them in sweepPoints.
    if (list.find(':') == std::string::npos) {
        axis.values = split(list, ',');
        for (const std::string& value : axis.values)
            if (value.empty()) {
                error = where + "an empty value in the list";
                return false;
            }
        return true;
    }
    const std::vector<std::string> range = split(list, ':');
    double start = 0, stop = 0;
    long count = 0;
    if (range.size() != 3 || !parseReal(range[0], start) || !parseReal(range[1], stop) ||
        !parseWhole(range[2], count)) {
        error = where + "a range is start:stop:count (two numbers and a whole count)";
        return false;
    }
    if (count < 1 || (count == 1 && start != stop)) {
        error = where + "the count must be at least 2, or 1 where start equals stop";
        return false;
    }
    for (long i = 0; i < count; ++i) {
        // Both ends are weighted: 100:300:3 gives (100*1 + 300*1)/2 = 200 for i = 1. A count of 1
        // would divide by zero, hence its own case.
        const double point = count == 1 ? start
                                        : (start * static_cast<double>(count - 1 - i) + stop * static_cast<double>(i)) /
                                              static_cast<double>(count - 1);
        if (isIntegerSetting(index) && point != std::floor(point)) {
            error = where + "point " + shortest(point) + " is not a whole number, and " + axis.name +
                    " is an integer setting";
            return false;
        }
        axis.values.push_back(isIntegerSetting(index) ? std::to_string(static_cast<long long>(point)) : decimal(point));
    }
    return true;
}

bool sweepPoints(const std::vector<SweepAxis>& axes, const ChosenSettings& base, std::vector<SweepPoint>& points,
                 std::string& error)
{
    points.clear();
    // With no axes the product stays 1, and the one point is the base itself.
    std::size_t total = 1;
    for (const SweepAxis& axis : axes)
        total *= axis.values.size();
    std::string refusals;
    for (std::size_t n = 0; n < total; ++n) {
        SweepPoint point;
        point.chosen = base;
        // The last axis varies fastest.
        std::size_t rest = n, stride = total;
        std::string named;
        for (const SweepAxis& axis : axes) {
            // n is read digit by digit, one digit an axis. With axes of 2 and 3 values, n = 4 has
            // stride 3 and takes value 4/3 = 1 of the first, then rest 1 and stride 1 take value 1
            // of the second.
            stride /= axis.values.size();
            const std::string& value = axis.values[rest / stride];
            rest %= stride;
            point.values.push_back(value);
            named += (named.empty() ? "" : " ") + axis.name + "=" + value;
            const std::string refusal = chooseSetting(point.chosen, axis.name, value);
            if (!refusal.empty())
                refusals += (refusals.empty() ? "" : "\n") + ("--sweep " + refusal);
        }
        for (const std::string& refusal : settingsRefusals(point.chosen))
            refusals +=
                (refusals.empty() ? "" : "\n") + ("sweep solve " + std::to_string(n) + " (" + named + "): " + refusal);
        points.push_back(std::move(point));
    }
    // Refusals are gathered over all the points, one a line, rather than stopping at the first.
    error = refusals;
    return refusals.empty();
}

namespace {

std::string prefixOf(const std::string& output)
{
    const std::string csv = ".csv";
    // The output must be longer than the ending, so a bare ".csv" is kept whole instead of leaving
    // an empty prefix.
    if (output.size() > csv.size() && output.compare(output.size() - csv.size(), csv.size(), csv) == 0)
        return output.substr(0, output.size() - csv.size());
    return output;
}

}  // namespace

std::string sweepSolvePath(const std::string& output, int index, int count)
{
    // Padding to the digits of count makes the names sort in index order: index 3 of 12 on out.csv
    // gives out-03.csv.
    const int width = static_cast<int>(std::to_string(count).size());
    char number[32];
    std::snprintf(number, sizeof number, "-%0*d", width, index);
    return prefixOf(output) + number + ".csv";
}

std::string sweepSummaryPath(const std::string& output, const char* extension)
{
    return prefixOf(output) + "-summary" + extension;
}
