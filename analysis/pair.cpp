// Reading a vfi-solution pair and checking that it is whole and consistent.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "analysis.h"
#include "metadataSettings.h"
#include "pairfiles.h"
#include "resources.h"
#include "settingsText.h"

// The size test comes first because the subtraction is unsigned and would wrap when s is shorter
// than tail.
static bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// True for whatever stat can reach, a directory included.
static bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Either file of the pair may be named, and the other's path is derived from it: run.json leads to
// run.csv, and any name without .json is taken as the CSV.
void pairPaths(const std::string& path, std::string& csvPath, std::string& jsonPath)
{
    if (endsWith(path, ".json")) {
        jsonPath = path;
        const std::string stem = path.substr(0, path.size() - 5);
        // A CSV may have been written without an extension: run.json pairs with plain run, but
        // only if run.csv is absent and run exists. When neither exists the answer is run.csv,
        // which a later error then names.
        csvPath = (!exists(stem + ".csv") && exists(stem)) ? stem : stem + ".csv";
        return;
    }
    csvPath = path;
    jsonPath = metadataPath(path);
}

// ---- the JSON ---------------------------------------------------------------

namespace {

using json = nlohmann::json;

// Thrown by the checks below and caught in readCsv or readSolutionPair. The message starts with a
// verb or the field at fault, because the catcher puts the file's path before it. It does not
// derive from std::exception, so a handler for that type would miss it.
struct Refusal {
    std::string message;
};

// where is the path of doc inside the whole document, such as "settings.", and serves the message
// only. The result refers into doc and lives no longer than it. A doc that is not an object is
// reported as lacking the field.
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

// The settings as the solve ran with them, held to the rules the solvers are
// built under: a pair outside them was not written by a solve, or describes
// no model.
void readSettings(const json& settings, SolutionPair& pair)
{
    const std::string where = "settings.";
    ChosenSettings chosen;
    // An older file's, which names none.
    chosen.values.shock_discretisation = ShockDiscretisation::tauchen;
    if (const std::string refusal = chooseMetadataSettings(settings, chosen); !refusal.empty())
        throw Refusal{refusal};
    const Settings& s = chosen.values;
    // Settings whose values are words are quoted as JSON strings and the rest shown bare, so that
    // a refusal shows the setting as the metadata would write it.
    const auto shown = [&](const char* name, const std::string& value) {
        const bool isWord = std::strcmp(name, "maxtype") == 0 || std::strcmp(name, "device_search") == 0 ||
                            std::strcmp(name, "shock_discretisation") == 0;
        return where + name + " = " + (isWord ? json(value).dump() : value);
    };
    // All the broken rules are reported at once, joined by semicolons. The pair receives the
    // settings only when there are none.
    const std::vector<std::string> refusals = settingsRefusals(chosen, shown);
    if (!refusals.empty()) {
        std::string text = refusals.front();
        for (std::size_t r = 1; r < refusals.size(); ++r)
            text += "; " + refusals[r];
        throw Refusal{text};
    }
    pair.eta = s.eta;
    pair.beta = s.beta;
    pair.alpha = s.alpha;
    pair.delta = s.delta;
    pair.mu = s.mu;
    pair.rho = s.rho;
    pair.sigma = s.sigma;
    pair.nk = s.nk;
    pair.nz = s.nz;
}

// The order matters: the program's name is checked before the settings, so that another program's
// JSON is reported as such, and the settings are read before the matrix, whose size is checked
// against nz.
void readMetadata(const json& doc, SolutionPair& pair)
{
    if (!doc.is_object())
        throw Refusal{"is not a JSON object"};
    if (!doc.contains("program"))
        throw Refusal{"has no \"program\": not the metadata of a vfi-solution solution"};
    // Reading a key of a const JSON object with [] requires that the key exists, which the test
    // above has established.
    if (!doc["program"].is_string() || doc["program"] != "vfi-solution")
        throw Refusal{"was written by " + doc["program"].dump() + ", not by vfi-solution"};
    readSettings(field(doc, "settings", ""), pair);
    const json& solve = field(doc, "solve", "");
    const json& converged = field(solve, "converged", "solve.");
    if (!converged.is_boolean())
        throw Refusal{"\"solve.converged\" is not true or false"};
    pair.converged = converged.get<bool>();
    const json& solver = field(doc, "solver", "");
    // The field has to be there, but a value that is not a string is kept as an empty name and not
    // refused.
    pair.solver = solver.is_string() ? solver.get<std::string>() : "";

    const json& rows = field(doc, "transition_matrix", "");
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(pair.nz))
        throw Refusal{"\"transition_matrix\" does not have nz = " + std::to_string(pair.nz) + " rows"};
    // The matrix is laid out flat, row after row: with nz = 7 the entry in row 2, column 3 is
    // P[17].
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
    // Refuses negative numbers and also 12.0, which JSON reads as a floating-point number.
    if (!bytes.is_number_unsigned())
        throw Refusal{"\"csv.bytes\" is not a size"};
    pair.csvBytes = bytes.get<std::uint64_t>();
    const json& checksum = field(csv, "fnv1a64", "csv.");
    // Capitals are refused too, since the checksum is later compared as text with digits printed
    // in lowercase.
    if (!checksum.is_string() || checksum.get<std::string>().size() != 16 ||
        checksum.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
        throw Refusal{"\"csv.fnv1a64\" is not 16 hexadecimal digits"};
    pair.csvChecksum = checksum.get<std::string>();
}

// ---- the CSV --------------------------------------------------------------

const char* const csvHeader = "k_index,k,z_index,z,value,policy_index,k_next,consumption,euler_error_log10";

// The fields of one line, split at commas, without copying.
struct Fields {
    // These point into the line being read, which lies in readCsv's buffer, and are good only
    // until that buffer moves or is filled again.
    const char* begin[9];
    const char* end[9];
    int count = 0;
};

// The end of the line closes the last field just as a comma would. A tenth field fails as soon as
// it ends, and fewer than nine fail at the end of the line. Empty fields are counted, and those
// that are parsed are refused later as no number.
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

// The field must be used up entirely: "12 " or "1.5" stops before its end and is refused, and so
// is an empty field.
bool parseInt(const Fields& f, int n, long& value)
{
    const auto [ptr, ec] = std::from_chars(f.begin[n], f.end[n], value);
    return ec == std::errc() && ptr == f.end[n];
}

// from_chars ignores the locale and gives the nearest double, which lets the checks below compare
// values with ==. It also accepts nan and inf, so those checks have to deal with them.
bool parseDouble(const Fields& f, int n, double& value)
{
    const auto [ptr, ec] = std::from_chars(f.begin[n], f.end[n], value);
    return ec == std::errc() && ptr == f.end[n];
}

std::string rowText(long row) { return "row " + std::to_string(row + 1) + " (line " + std::to_string(row + 2) + ")"; }

// The fewest bytes a row can take: nine fields of a character each, their
// commas and the newline.
constexpr std::uint64_t leastRowBytes = 18;

// The CSV's rows as read: K and Z are filled from the first rows that carry
// them and every later row must repeat them exactly.
class RowReader {
public:
    // nk and nz must already have been read from the JSON, and the vectors are sized from them
    // here, which is why readSolutionPair first checks the grid against the CSV's size. The pair
    // and both vectors are held by reference and must outlive the reader.
    RowReader(SolutionPair& pair, std::vector<double>& kNexts, std::vector<double>& cs)
        : pair_(pair), kNexts_(kNexts), cs_(cs), states_(static_cast<long>(pair.nk) * pair.nz)
    {
        pair.K.assign(pair.nk, 0.0);
        pair.Z.assign(pair.nz, 0.0);
        pair.policy.assign(states_, 0);
        kNexts.assign(states_, 0.0);
        cs.assign(states_, 0.0);
    }

    // One line, without its newline.
    void line(const char* begin, const char* end)
    {
        // The lengths are compared first, which keeps memcmp inside the line. A line ending in a
        // carriage return is one character too long and is refused.
        if (!headerRead_) {
            if (static_cast<std::size_t>(end - begin) != std::strlen(csvHeader) ||
                std::memcmp(begin, csvHeader, end - begin) != 0)
                throw Refusal{"does not start with vfi-solution's header line"};
            headerRead_ = true;
            return;
        }
        // Tested before anything is stored, since row_ indexes vectors of exactly states_
        // elements.
        if (row_ == states_)
            throw Refusal{"has more rows than nk*nz = " + std::to_string(states_)};
        Fields f;
        if (!split(begin, end, f))
            throw Refusal{rowText(row_) + " does not have 9 fields"};
        long kIndex, zIndex, g;
        double k, z, kNext, c;
        // Columns 4 and 8, value and euler_error_log10, are counted but not parsed: the analysis
        // does not keep them.
        if (!parseInt(f, 0, kIndex) || !parseDouble(f, 1, k) || !parseInt(f, 2, zIndex) || !parseDouble(f, 3, z) ||
            !parseInt(f, 5, g) || !parseDouble(f, 6, kNext) || !parseDouble(f, 7, c))
            throw Refusal{rowText(row_) + " has a field that is not a number"};
        // The row's position alone fixes its state: with nz = 7, row 23 must be state (3, 2). A
        // missing, repeated or swapped row is therefore caught at the first row out of place.
        const long i = row_ / pair_.nz, j = row_ % pair_.nz;
        if (kIndex != i || zIndex != j)
            throw Refusal{rowText(row_) + " is state (" + std::to_string(kIndex) + ", " + std::to_string(zIndex) +
                          "), where state (" + std::to_string(i) + ", " + std::to_string(j) +
                          ") belongs: every state once, capital index outer"};
        // Each capital value comes from the first row of its block and each productivity value
        // from the first block. With nz = 7, row 21 sets K[3] and row 2 sets Z[2], and row 23 must
        // then repeat both.
        if (j == 0)
            pair_.K[i] = k;
        if (i == 0)
            pair_.Z[j] = z;
        // A NaN is refused here as well, even in the row that sets the grid value, because it is
        // unequal to itself.
        if (k != pair_.K[i] || z != pair_.Z[j])
            throw Refusal{rowText(row_) + " has a k or z that differs from the grid's other rows"};
        // Checked while g is still a long: the narrowing to int then keeps its value, and
        // checkPolicyColumns can use it as an index into K.
        if (g < 0 || g >= pair_.nk)
            throw Refusal{rowText(row_) + " has policy_index " + std::to_string(g) + " outside the grid"};
        pair_.policy[row_] = static_cast<int>(g);
        // k_next and consumption are checked once the whole capital grid is known.
        kNexts_[row_] = kNext;
        cs_[row_] = c;
        // Advanced only after the row has passed, so that the refusals above name the row being
        // read.
        ++row_;
    }

    // A line too long to be a row.
    [[noreturn]] void overlong() const
    {
        // Before the header is accepted an overlong line gets the same message as any other wrong
        // first line. Both ways out throw, as [[noreturn]] promises.
        if (!headerRead_)
            throw Refusal{"does not start with vfi-solution's header line"};
        throw Refusal{rowText(row_) + " does not have 9 fields"};
    }

    // Called after the last line. line() already refuses surplus rows, so what this finds is a
    // count that fell short; an empty file fails on the header.
    void finish() const
    {
        if (!headerRead_)
            throw Refusal{"does not start with vfi-solution's header line"};
        if (row_ != states_)
            throw Refusal{"has " + std::to_string(row_) + " rows, not nk*nz = " + std::to_string(states_)};
    }

private:
    SolutionPair& pair_;
    std::vector<double>&kNexts_, &cs_;
    const long states_;
    long row_ = 0;
    bool headerRead_ = false;
};

// The CSV in one pass: its size and checksum, and (when parse) its rows.
// A refusal of the rows is kept in rowsRefusal and the bytes are still
// digested to the end, since a CSV that does not match its JSON is reported
// as that first. False with error when the file cannot be read.
bool readCsv(const std::string& path, bool parse, RowReader* rows, FileDigest& digest, std::string& rowsRefusal,
             std::string& error)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // A line longer than this is no row; lines are parsed in place.
    constexpr std::size_t chunk = std::size_t{1} << 20;
    // Room for an unfinished line of at most one chunk and a full read after it. The limit on held
    // below is what keeps the next fread inside the buffer.
    std::vector<char> buffer(2 * chunk);
    digest = FileDigest{};
    std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
    // With parse off the loop goes on for the digest alone. held must return to 0: after an
    // overlong line it exceeds a chunk, and the next read would run past the buffer's end.
    const auto refuse = [&](const Refusal& r) {
        rowsRefusal = r.message;
        parse = false;
        held = 0;
    };
    std::size_t n;
    while ((n = std::fread(buffer.data() + held, 1, chunk, in)) > 0) {
        // Only the bytes just read are hashed, since the held ones were hashed with the read that
        // brought them. Passing the previous value continues one checksum over the whole file.
        digest.fnv1a64 = fnv1a64(reinterpret_cast<const unsigned char*>(buffer.data() + held), n, digest.fnv1a64);
        digest.bytes += n;
        if (!parse)
            continue;
        const char* begin = buffer.data();
        const char* const end = buffer.data() + held + n;
        try {
            for (const char* newline; (newline = static_cast<const char*>(std::memchr(begin, '\n', end - begin)));
                 begin = newline + 1)
                rows->line(begin, newline);
            // What follows the last newline is an unfinished line. It moves to the front, and the
            // next read appends the rest of it.
            held = end - begin;
            if (held > chunk)
                rows->overlong();
            // memmove and not memcpy, because a long remainder can overlap the place it moves to.
            std::memmove(buffer.data(), begin, held);
        } catch (const Refusal& r) {
            refuse(r);
        }
    }
    // fread returns 0 both at the end and on an error; the stream has to be asked which it was
    // before it is closed.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    if (parse) {
        try {
            // The last line may lack its newline. If it has one, held is 0 and no empty row is
            // passed on.
            if (held > 0)
                rows->line(buffer.data(), buffer.data() + held);
            rows->finish();
        } catch (const Refusal& r) {
            refuse(r);
        }
    }
    return true;
}

// k_next is the grid point the policy names and the consumption is the
// model's, resources(k, z) - k_next at the JSON's settings.
void checkPolicyColumns(const SolutionPair& pair, const std::vector<double>& kNexts, const std::vector<double>& cs)
{
    // Runs after all rows are read, because a policy can name a capital point that appears further
    // down the CSV.
    for (long row = 0; row < static_cast<long>(pair.policy.size()); ++row) {
        const long i = row / pair.nz, j = row % pair.nz;
        const double expectedNext = pair.K[pair.policy[row]];
        // Exact equality is right here: both are numbers of the same CSV and nothing is computed
        // from them.
        if (kNexts[row] != expectedNext)
            throw Refusal{rowText(row) + ": k_next is not the capital grid's point policy_index"};
        // The tolerance is relative above 1 and absolute below it: an expected 50 allows 5e-11, an
        // expected 0.5 allows 1e-12. Written as a negated <=, the test also refuses a NaN.
        const double expectedC = resourcesOf(pair.K[i], pair.Z[j], pair.alpha, pair.delta) - expectedNext;
        // The pow of another machine's library may differ in the last bit.
        if (!(std::fabs(cs[row] - expectedC) <= 1e-12 * std::fmax(1.0, std::fabs(expectedC))))
            throw Refusal{rowText(row) +
                          ": consumption is not z*k^alpha + (1 - delta)*k - k_next at the "
                          "metadata's alpha and delta"};
        if (!(expectedC > 0))
            throw Refusal{rowText(row) + ": consumption " + std::to_string(expectedC) + " at state (" +
                          std::to_string(i) + ", " + std::to_string(j) +
                          ") is not positive: the policy's k_next exceeds what k and z produce"};
    }
}

void checkGrids(const json& doc, const SolutionPair& pair)
{
    const json& grid = field(doc, "grid", "");
    // The bounds must be the very same doubles as the ends of the CSV's grids; no rounding is
    // allowed for.
    if (number(grid, "k_min", "grid.") != pair.K.front() || number(grid, "k_max", "grid.") != pair.K.back() ||
        number(grid, "z_min", "grid.") != pair.Z.front() || number(grid, "z_max", "grid.") != pair.Z.back())
        throw Refusal{"grid bounds differ from the CSV's grids"};
    // Strictly increasing, so equal neighbours are refused. A grid of one point passes, since
    // there is nothing to compare.
    for (int i = 1; i < pair.nk; ++i)
        if (!(pair.K[i] > pair.K[i - 1]))
            throw Refusal{"capital grid is not increasing"};
    for (int j = 1; j < pair.nz; ++j)
        if (!(pair.Z[j] > pair.Z[j - 1]))
            throw Refusal{"productivity grid is not increasing"};
}

}  // namespace

// Reads the JSON first, since it gives the sizes and the checksum the CSV is held to. The CSV's
// faults are then reported from the broadest to the finest: a digest that does not match, a grid
// too large for the file, a bad row, differing grids, and last the policy's columns. On false,
// error names the file at fault and pair may be partly filled.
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
    // A CSV of the recorded size holds at most this many rows: a larger grid
    // in the JSON is refused before anything is allocated for it.
    const long states = static_cast<long>(pair.nk) * pair.nz;
    struct stat st;
    // A CSV whose size differs from the record is digested but not parsed, so the error can still
    // give its true size and checksum.
    const bool recordedSize =
        stat(pair.csvPath.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == pair.csvBytes;
    // With 18 bytes as the least a row takes, a CSV of 1800 bytes allows at most 100 states.
    const bool gridFits = static_cast<std::uint64_t>(states) <= pair.csvBytes / leastRowBytes;
    std::vector<double> kNexts, cs;
    // Left empty unless both conditions hold, which puts off the allocation of the per-state
    // vectors until the grid is known to be plausible.
    std::optional<RowReader> rows;
    if (recordedSize && gridFits)
        rows.emplace(pair, kNexts, cs);
    FileDigest digest;
    std::string rowsRefusal;
    // parse and the pointer follow the same condition, so readCsv is never asked to parse with a
    // null reader.
    if (!readCsv(pair.csvPath, rows.has_value(), rows ? &*rows : nullptr, digest, rowsRefusal, error))
        return false;
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(digest.fnv1a64));
    // Comes before the rows' own refusal: in a truncated or edited file a bad row is a
    // consequence, and the mismatch is the more useful message.
    if (digest.bytes != pair.csvBytes || checksum != pair.csvChecksum) {
        error = pair.csvPath + ": does not match " + pair.jsonPath + ": " + std::to_string(digest.bytes) +
                " bytes with FNV-1a " + checksum + ", the metadata records " + std::to_string(pair.csvBytes) +
                " bytes with " + pair.csvChecksum + " (truncated, edited, or from another solve)";
        return false;
    }
    if (!gridFits) {
        error = pair.jsonPath + ": settings.nk * settings.nz = " + std::to_string(states) + " states, more than " +
                pair.csvPath + "'s " + std::to_string(pair.csvBytes) + " bytes can hold (" +
                std::to_string(leastRowBytes) + " or more a row)";
        return false;
    }
    if (!rowsRefusal.empty()) {
        error = pair.csvPath + ": " + rowsRefusal;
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
