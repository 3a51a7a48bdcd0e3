// Reading a vfi-solution pair and checking that it is whole and consistent.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis.h"
#include "pairfiles.h"
#include "resources.h"

static bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

static bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void pairPaths(const std::string& path, std::string& csvPath, std::string& jsonPath)
{
    if (endsWith(path, ".json")) {
        jsonPath = path;
        const std::string stem = path.substr(0, path.size() - 5);
        csvPath = (!exists(stem + ".csv") && exists(stem)) ? stem : stem + ".csv";
        return;
    }
    csvPath = path;
    jsonPath = metadataPath(path);
}

// ---- the JSON ---------------------------------------------------------------

namespace {

using json = nlohmann::json;

struct Refusal {
    std::string message;
};

const json& field(const json& doc, const char* name, const std::string& where)
{
    if (!doc.is_object() || !doc.contains(name))
        throw Refusal{"has no \"" + where + name + "\""};
    return doc.at(name);
}

double number(const json& doc, const char* name, const std::string& where)
{
    const json& value = field(doc, name, where);
    if (!value.is_number())
        throw Refusal{"\"" + where + name + "\" is not a number"};
    return value.get<double>();
}

int wholeNumber(const json& doc, const char* name, const std::string& where)
{
    const json& value = field(doc, name, where);
    if (!value.is_number_integer())
        throw Refusal{"\"" + where + name + "\" is not a whole number"};
    return value.get<int>();
}

void readMetadata(const json& doc, SolutionPair& pair)
{
    if (!doc.is_object())
        throw Refusal{"is not a JSON object"};
    if (!doc.contains("program"))
        throw Refusal{"has no \"program\": not the metadata of a vfi-solution solution"};
    if (!doc["program"].is_string() || doc["program"] != "vfi-solution")
        throw Refusal{"was written by " + doc["program"].dump() + ", not by vfi-solution"};
    const json& settings = field(doc, "settings", "");
    pair.eta = number(settings, "eta", "settings.");
    pair.beta = number(settings, "beta", "settings.");
    pair.alpha = number(settings, "alpha", "settings.");
    pair.delta = number(settings, "delta", "settings.");
    pair.mu = number(settings, "mu", "settings.");
    pair.rho = number(settings, "rho", "settings.");
    pair.sigma = number(settings, "sigma", "settings.");
    pair.nk = wholeNumber(settings, "nk", "settings.");
    pair.nz = wholeNumber(settings, "nz", "settings.");
    if (pair.nk < 2 || pair.nz < 2 || static_cast<long>(pair.nk) * pair.nz > 2147483647L || pair.nz > 65535)
        throw Refusal{"has a grid of nk " + std::to_string(pair.nk) + ", nz " + std::to_string(pair.nz) +
                      " that no solve can have"};
    const json& solve = field(doc, "solve", "");
    const json& converged = field(solve, "converged", "solve.");
    if (!converged.is_boolean())
        throw Refusal{"\"solve.converged\" is not true or false"};
    pair.converged = converged.get<bool>();
    const json& solver = field(doc, "solver", "");
    pair.solver = solver.is_string() ? solver.get<std::string>() : "";

    const json& rows = field(doc, "transition_matrix", "");
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(pair.nz))
        throw Refusal{"\"transition_matrix\" does not have nz = " + std::to_string(pair.nz) + " rows"};
    pair.P.clear();
    for (const json& row : rows) {
        if (!row.is_array() || row.size() != static_cast<std::size_t>(pair.nz))
            throw Refusal{"a row of \"transition_matrix\" does not have nz = " + std::to_string(pair.nz) + " entries"};
        for (const json& p : row) {
            if (!p.is_number())
                throw Refusal{"\"transition_matrix\" holds an entry that is not a number"};
            pair.P.push_back(p.get<double>());
        }
    }
    const json& csv = field(doc, "csv", "");
    const json& bytes = field(csv, "bytes", "csv.");
    if (!bytes.is_number_unsigned())
        throw Refusal{"\"csv.bytes\" is not a size"};
    pair.csvBytes = bytes.get<std::uint64_t>();
    const json& checksum = field(csv, "fnv1a64", "csv.");
    if (!checksum.is_string() || checksum.get<std::string>().size() != 16 ||
        checksum.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
        throw Refusal{"\"csv.fnv1a64\" is not 16 hexadecimal digits"};
    pair.csvChecksum = checksum.get<std::string>();
}

// ---- the CSV --------------------------------------------------------------

const char* const csvHeader = "k_index,k,z_index,z,value,policy_index,k_next,consumption,euler_error_log10";

// The size and checksum of the file's bytes.
bool digestFile(const std::string& path, FileDigest& digest, std::string& error)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    digest = FileDigest{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        digest.fnv1a64 = fnv1a64(buffer.data(), n, digest.fnv1a64);
        digest.bytes += n;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

// The fields of one line, split at commas, without copying.
struct Fields {
    const char* begin[9];
    const char* end[9];
    int count = 0;
};

bool split(const char* line, const char* lineEnd, Fields& fields)
{
    fields.count = 0;
    const char* start = line;
    for (const char* p = line;; ++p) {
        if (p == lineEnd || *p == ',') {
            if (fields.count == 9)
                return false;
            fields.begin[fields.count] = start;
            fields.end[fields.count] = p;
            ++fields.count;
            if (p == lineEnd)
                return fields.count == 9;
            start = p + 1;
        }
    }
}

bool parseInt(const Fields& f, int n, long& value)
{
    const auto [ptr, ec] = std::from_chars(f.begin[n], f.end[n], value);
    return ec == std::errc() && ptr == f.end[n];
}

bool parseDouble(const Fields& f, int n, double& value)
{
    const auto [ptr, ec] = std::from_chars(f.begin[n], f.end[n], value);
    return ec == std::errc() && ptr == f.end[n];
}

std::string rowText(long row) { return "row " + std::to_string(row + 1) + " (line " + std::to_string(row + 2) + ")"; }

// Reads and checks every row; K and Z are filled from the first rows that
// carry them and every later row must repeat them exactly.
void readRows(const std::string& path, SolutionPair& pair, std::vector<double>& kNexts, std::vector<double>& cs)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Refusal{std::string("cannot open: ") + std::strerror(errno)};
    const long states = static_cast<long>(pair.nk) * pair.nz;
    pair.K.assign(pair.nk, 0.0);
    pair.Z.assign(pair.nz, 0.0);
    pair.policy.assign(states, 0);
    kNexts.assign(states, 0.0);
    cs.assign(states, 0.0);
    std::string line;
    if (!std::getline(in, line) || line != csvHeader)
        throw Refusal{"does not start with vfi-solution's header line"};
    long row = 0;
    Fields f;
    while (std::getline(in, line)) {
        if (row == states)
            throw Refusal{"has more rows than nk*nz = " + std::to_string(states)};
        if (!split(line.data(), line.data() + line.size(), f))
            throw Refusal{rowText(row) + " does not have 9 fields"};
        long kIndex, zIndex, g;
        double k, z, kNext, c;
        if (!parseInt(f, 0, kIndex) || !parseDouble(f, 1, k) || !parseInt(f, 2, zIndex) || !parseDouble(f, 3, z) ||
            !parseInt(f, 5, g) || !parseDouble(f, 6, kNext) || !parseDouble(f, 7, c))
            throw Refusal{rowText(row) + " has a field that is not a number"};
        const long i = row / pair.nz, j = row % pair.nz;
        if (kIndex != i || zIndex != j)
            throw Refusal{rowText(row) + " is state (" + std::to_string(kIndex) + ", " + std::to_string(zIndex) +
                          "), where state (" + std::to_string(i) + ", " + std::to_string(j) +
                          ") belongs: every state once, capital index outer"};
        if (j == 0)
            pair.K[i] = k;
        if (i == 0)
            pair.Z[j] = z;
        if (k != pair.K[i] || z != pair.Z[j])
            throw Refusal{rowText(row) + " has a k or z that differs from the grid's other rows"};
        if (g < 0 || g >= pair.nk)
            throw Refusal{rowText(row) + " has policy_index " + std::to_string(g) + " outside the grid"};
        pair.policy[row] = static_cast<int>(g);
        // k_next and consumption are checked once the whole capital grid is known.
        kNexts[row] = kNext;
        cs[row] = c;
        ++row;
    }
    if (row != states)
        throw Refusal{"has " + std::to_string(row) + " rows, not nk*nz = " + std::to_string(states)};
}

// k_next is the grid point the policy names and the consumption is the
// model's, resources(k, z) - k_next at the JSON's settings.
void checkPolicyColumns(const SolutionPair& pair, const std::vector<double>& kNexts, const std::vector<double>& cs)
{
    for (long row = 0; row < static_cast<long>(pair.policy.size()); ++row) {
        const long i = row / pair.nz, j = row % pair.nz;
        const double expectedNext = pair.K[pair.policy[row]];
        if (kNexts[row] != expectedNext)
            throw Refusal{rowText(row) + ": k_next is not the capital grid's point policy_index"};
        const double expectedC = resourcesOf(pair.K[i], pair.Z[j], pair.alpha, pair.delta) - expectedNext;
        // The pow of another machine's library may differ in the last bit.
        if (!(std::fabs(cs[row] - expectedC) <= 1e-12 * std::fmax(1.0, std::fabs(expectedC))))
            throw Refusal{rowText(row) +
                          ": consumption is not z*k^alpha + (1 - delta)*k - k_next at the "
                          "metadata's alpha and delta"};
    }
}

void checkGrids(const json& doc, const SolutionPair& pair)
{
    const json& grid = field(doc, "grid", "");
    if (number(grid, "k_min", "grid.") != pair.K.front() || number(grid, "k_max", "grid.") != pair.K.back() ||
        number(grid, "z_min", "grid.") != pair.Z.front() || number(grid, "z_max", "grid.") != pair.Z.back())
        throw Refusal{"grid bounds differ from the CSV's grids"};
    for (int i = 1; i < pair.nk; ++i)
        if (!(pair.K[i] > pair.K[i - 1]))
            throw Refusal{"capital grid is not increasing"};
    for (int j = 1; j < pair.nz; ++j)
        if (!(pair.Z[j] > pair.Z[j - 1]))
            throw Refusal{"productivity grid is not increasing"};
}

}  // namespace

bool readSolutionPair(const std::string& path, SolutionPair& pair, std::string& error)
{
    pairPaths(path, pair.csvPath, pair.jsonPath);
    json doc;
    {
        std::ifstream in(pair.jsonPath, std::ios::binary);
        if (!in) {
            error = pair.jsonPath + ": cannot open: " + std::strerror(errno);
            return false;
        }
        try {
            doc = json::parse(in);
        } catch (const json::exception& e) {
            error = pair.jsonPath + ": not JSON: " + e.what();
            return false;
        }
    }
    try {
        readMetadata(doc, pair);
    } catch (const Refusal& r) {
        error = pair.jsonPath + ": " + r.message;
        return false;
    }
    FileDigest digest;
    if (!digestFile(pair.csvPath, digest, error))
        return false;
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(digest.fnv1a64));
    if (digest.bytes != pair.csvBytes || checksum != pair.csvChecksum) {
        error = pair.csvPath + ": does not match " + pair.jsonPath + ": " + std::to_string(digest.bytes) +
                " bytes with FNV-1a " + checksum + ", the metadata records " + std::to_string(pair.csvBytes) +
                " bytes with " + pair.csvChecksum + " (truncated, edited, or from another solve)";
        return false;
    }
    std::vector<double> kNexts, cs;
    try {
        readRows(pair.csvPath, pair, kNexts, cs);
    } catch (const Refusal& r) {
        error = pair.csvPath + ": " + r.message;
        return false;
    }
    try {
        checkGrids(doc, pair);
    } catch (const Refusal& r) {
        error = pair.csvPath + " and " + pair.jsonPath + ": " + r.message;
        return false;
    }
    try {
        checkPolicyColumns(pair, kNexts, cs);
    } catch (const Refusal& r) {
        error = pair.csvPath + ": " + r.message;
        return false;
    }
    return true;
}
