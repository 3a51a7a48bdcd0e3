// The analysis's files and summary. Doubles are written as the shortest text
// that reads back to the same bits.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis.h"

#ifndef VFI_VERSION
// A build that does not define the version still compiles, and the JSON then records "unknown".
#define VFI_VERSION "unknown"
#endif

namespace {

// Rows gathered in a buffer and written in large pieces.
struct RowWriter {
    // The stream is borrowed: nothing here closes it.
    std::FILE* out;
    std::string buffer;
    explicit RowWriter(std::FILE* f) : out(f) { buffer.reserve(1 << 20); }
    void number(double x)
    {
        // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters,
        // so the conversion always fits and its error code is not looked at.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, x).ptr;
        buffer.append(text, end);
    }
    void number(long x)
    {
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, x).ptr;
        buffer.append(text, end);
    }
    void comma() { buffer.push_back(','); }
    // Flushing 256 bytes short of the reserved 2^20 leaves room for one more row. The widest, a
    // simulated period's, takes at most 3 * 20 + 5 * 24 characters and 8 separators, 188 in all,
    // so the buffer need not grow.
    bool endRow()
    {
        buffer.push_back('\n');
        if (buffer.size() >= (1 << 20) - 256)
            return flush();
        return true;
    }
    bool flush()
    {
        // The buffer is emptied even when the write fell short, so those rows are gone and the
        // caller has to stop at the first false. An empty buffer counts as written.
        const bool ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
        buffer.clear();
        return ok;
    }
};

}  // namespace

bool writeDistributionCsv(std::FILE* out, const AnalysisResult& r)
{
    const SolutionPair& pair = *r.pair;
    // RowWriter has no destructor that writes: the rows still in its buffer reach the file through
    // the final flush alone, so a return without it would lose them.
    RowWriter w(out);
    w.buffer = "k_index,k,z_index,z,mass\n";
    for (long s = 0; s < r.chain.states(); ++s) {
        // States run with capital outer and productivity inner: with nz = 7, state 23 is capital
        // index 3 and productivity index 2. readSolutionPair holds the input CSV to the same
        // order.
        const long i = s / pair.nz, j = s % pair.nz;
        w.number(i);
        w.comma();
        w.number(pair.K[i]);
        w.comma();
        w.number(j);
        w.comma();
        w.number(pair.Z[j]);
        w.comma();
        w.number(r.distribution.mass[s]);
        if (!w.endRow())
            return false;
    }
    // A true result means stdio took the bytes. Some may still be in its own buffer, so the caller
    // must also check its flush or close.
    return w.flush() && std::ferror(out) == 0;
}

// Row 0 is the distribution just after the shock and row t the one t steps later, so there is one
// row more than the periods asked for. impulseResponse appends to all five paths together, which
// lets k's length stand for the others'.
bool writeIrfCsv(std::FILE* out, const AnalysisResult& r)
{
    RowWriter w(out);
    w.buffer = "t,k,y,c,i,z\n";
    for (std::size_t t = 0; t < r.irf.k.size(); ++t) {
        w.number(static_cast<long>(t));
        // The order has to match the header line above; pointers spare a copy of each path.
        for (const std::vector<double>* path : {&r.irf.k, &r.irf.y, &r.irf.c, &r.irf.i, &r.irf.z}) {
            w.comma();
            w.number((*path)[t]);
        }
        if (!w.endRow())
            return false;
    }
    return w.flush() && std::ferror(out) == 0;
}

bool writeSimulationCsv(std::FILE* out, const AnalysisResult& r)
{
    const StateQuantities& q = r.quantities;
    RowWriter w(out);
    w.buffer = "t,z_index,k_index,k,z,y,c,i\n";
    for (std::size_t t = 0; t < r.path.kIndex.size(); ++t) {
        // The path holds grid indices only, and the values are looked up by state: k index 100 and
        // z index 3 with nz = 7 give s = 703.
        const long k = r.path.kIndex[t], z = r.path.zIndex[t], s = k * r.chain.nz + z;
        w.number(static_cast<long>(t));
        w.comma();
        w.number(z);
        w.comma();
        w.number(k);
        // Here z comes second, as this file's header has it, unlike in the impulse responses.
        for (double x : {q.k[s], q.z[s], q.y[s], q.c[s], q.i[s]}) {
            w.comma();
            w.number(x);
        }
        if (!w.endRow())
            return false;
    }
    return w.flush() && std::ferror(out) == 0;
}

namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity. A quantity of zero variance makes momentOf divide 0 by 0, and its
// autocorrelation is then written as null.
json finite(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

// A braced list of string-and-value pairs becomes a JSON object, and ordered_json keeps the keys
// in the order written here.
json momentJson(const Moment& m)
{
    return {{"mean", finite(m.mean)},
            {"sd", finite(m.sd)},
            {"autocorrelation", finite(m.autocorrelation)},
            {"correlation_with_output", finite(m.correlationWithOutput)}};
}

json momentsJson(const Moments& m)
{
    return {{"k", momentJson(m.k)}, {"y", momentJson(m.y)}, {"c", momentJson(m.c)},
            {"i", momentJson(m.i)}, {"z", momentJson(m.z)}, {"log_z", momentJson(m.logZ)}};
}

// A path as a JSON string when it is UTF-8. A file name need not be (Latin-1
// names on older systems): then the string shows each invalid byte as U+FFFD
// and the field key + "_hex" beside it holds the path's bytes exactly, two
// lowercase hex digits each.
void putPath(json& object, const std::string& key, const std::string& path)
{
    // The dump is made only for its check: by default it throws type_error on bytes that are not
    // UTF-8. Stored unchecked, such a path would make the dump of the whole document throw at the
    // end of analysisJson.
    try {
        (void)json(path).dump();
        object[key] = path;
    } catch (const json::type_error&) {
        object[key] = json::parse(json(path).dump(-1, ' ', false, json::error_handler_t::replace));
        std::string hexBytes;
        // The byte must be unsigned: a negative char would widen to ffffffe9 where e9 is meant,
        // and digits would cut it to "ff".
        for (const unsigned char byte : path) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            hexBytes += digits;
        }
        object[key + "_hex"] = hexBytes;
    }
}

// Undoes s = k_index * nz + z_index: state 23 with nz = 7 gives k_index 3 and z_index 2.
json stateJson(long s, int nz) { return {{"k_index", s / nz}, {"z_index", s % nz}}; }

// Sixteen digits with leading zeros, plus the terminating null, fill the 17 characters. It is the
// form readMetadata demands of csv.fnv1a64, so checksums can be compared as text.
std::string hex(std::uint64_t x)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
    return text;
}

}  // namespace

// Builds the document section by section in the order a reader sees it and turns it into text once
// at the end. written must already hold the finished files' digests, since they are copied as they
// stand.
std::string analysisJson(const AnalysisResult& r, const std::vector<WrittenFile>& written)
{
    const SolutionPair& pair = *r.pair;
    const int nz = pair.nz;
    json doc;
    doc["program"] = "vfi-analyse";
    doc["version"] = VFI_VERSION;
    json solution = json::object();
    putPath(solution, "csv", pair.csvPath);
    putPath(solution, "json", pair.jsonPath);
    solution["csv_bytes"] = pair.csvBytes;
    solution["csv_fnv1a64"] = pair.csvChecksum;
    solution["solver"] = pair.solver;
    solution["converged"] = pair.converged;
    doc["solution"] = solution;
    doc["settings"] = {{"eta", pair.eta},     {"beta", pair.beta}, {"alpha", pair.alpha},
                       {"delta", pair.delta}, {"mu", pair.mu},     {"rho", pair.rho},
                       {"sigma", pair.sigma}, {"nk", pair.nk},     {"nz", pair.nz}};
    const TransitionTreatment& t = r.chain.treatment;
    doc["transition_matrix"] = {
        {"treatment",
         "negative entries (rounding-level only; beyond 1e-12 the pair is refused) set to 0 and their row "
         "divided by its new sum"},
        {"largest_row_sum_error", t.largestRowError},
        {"clamped_entries", t.clampedEntries},
        {"most_negative_entry", t.mostNegative},
        {"renormalised_rows", t.renormalisedRows},
        {"distance_from_stochastically_increasing_rows", t.monotoneSlack},
    };
    // at() throws if chosen is not the index of a class, where [] would read past the sizes.
    json classes = {{"recurrent_classes", r.classes.count},
                    {"states", r.chain.states()},
                    {"states_in_class", r.classes.sizes.at(r.classes.chosen)},
                    {"policy_monotone", r.chain.policyMonotone}};
    // With a single recurrent class the stationary distribution does not depend on the start, so
    // the start is named only when there are several.
    if (r.classes.count > 1)
        classes["distribution_from_start"] = stateJson(r.classes.startState, nz);
    if (r.classes.startReachesSeveral)
        classes["start_reaches_several_classes"] = true;
    doc["chain"] = classes;
    const StationaryDistribution& d = r.distribution;
    // A negative errorBoundL1 means that no bound was found. The figures that belong to the bound
    // are then null, and boundNote gives the reason below.
    json dist = {{"method", d.method},
                 {"iterations", d.iterations},
                 {"residual_l1", d.residualL1},
                 {"error_bound_l1", d.errorBoundL1 >= 0 ? json(d.errorBoundL1) : json(nullptr)},
                 {"error_bound",
                  "m ||pi T - pi||_1 / (1 - q), q a bound on the chance that two copies of the chain from the lowest "
                  "and highest states, driven by the same draws, have not met after m steps: their expected index "
                  "gap after m steps when coupling_rate is 0, else rho^m (W(top) - W(bottom)) from a function W "
                  "that the coupled gap's expectation is shown to contract by rho a step, after coupling_passes "
                  "passes over the states"},
                 {"coupling_steps", d.errorBoundL1 >= 0 ? json(d.couplingSteps) : json(nullptr)},
                 {"coupling_not_met_bound", d.errorBoundL1 >= 0 ? json(d.couplingProbability) : json(nullptr)},
                 {"coupling_rate", d.errorBoundL1 >= 0 ? json(d.couplingRate) : json(nullptr)},
                 {"coupling_passes", d.errorBoundL1 >= 0 ? json(d.couplingPasses) : json(nullptr)},
                 {"seconds", r.distributionSeconds}};
    if (d.errorBoundL1 < 0)
        dist["no_bound_because"] = d.boundNote;
    doc["distribution"] = dist;
    doc["moments"] = momentsJson(r.moments);
    doc["grid_edges"] = {{"mass_at_k_min", r.edges.massAtKMin},
                         {"mass_at_k_max", r.edges.massAtKMax},
                         {"negligible", r.edges.negligible},
                         {"threshold", edgeMassWarning}};
    doc["steady_state"] = {{"deterministic_capital", r.steadyCapital},
                           {"mean_capital", r.moments.k.mean},
                           {"mean_over_deterministic", r.moments.k.mean / r.steadyCapital}};
    json irf = {{"shock", r.shock == Shock::up ? "productivity one grid point up" : "productivity one grid point down"},
                {"periods", r.periods},
                {"mass_shifted", r.irf.shiftedMass},
                {"units", "% deviation of the expected value from its stationary mean"}};
    // One quantity in levels is enough to replace the plain text of "units" by a list per
    // quantity. Assigning to the existing key keeps its place in the ordered object.
    if (r.irf.inLevels.any()) {
        const ImpulseResponse::Levels& levels = r.irf.inLevels;
        const auto unit = [](bool inLevels) { return inLevels ? "level" : "percent"; };
        irf["units"] =
            "per quantity, as quantity_units says: percent, the % deviation of the expected value from its "
            "stationary mean; level, the expected value minus its stationary mean, in the quantity's own units";
        irf["quantity_units"] = {{"k", unit(levels.k)},
                                 {"y", unit(levels.y)},
                                 {"c", unit(levels.c)},
                                 {"i", unit(levels.i)},
                                 {"z", unit(levels.z)}};
        irf["level_when"] =
            "the stationary mean is at most zero_mean_fraction of the quantity's mean absolute value under the "
            "stationary distribution: a mean that is zero up to rounding";
        irf["zero_mean_fraction"] = zeroMeanFraction;
    }
    doc["impulse_response"] = irf;
    if (r.simulated) {
        doc["simulation"] = {{"periods", static_cast<long>(r.path.kIndex.size())},
                             {"generator", "std::mt19937_64"},
                             {"seed", r.path.seed},
                             {"uniform", "(output >> 11) * 2^-53"},
                             {"draw", "inverse CDF on P's row: the first z' whose cumulative sum exceeds the uniform"},
                             {"start", stateJson(r.path.startState, nz)},
                             {"seconds", r.simulationSeconds},
                             {"sample_moments", momentsJson(r.sample)}};
    } else {
        // The key is present either way, so a reader can tell "not simulated" from a document that
        // lacks the field.
        doc["simulation"] = nullptr;
    }
    // An explicit array, so that an empty list of files is written as [] and not as null.
    json files = json::array();
    for (const WrittenFile& f : written) {
        json entry = json::object();
        putPath(entry, "path", f.path);
        entry["bytes"] = f.digest.bytes;
        entry["fnv1a64"] = hex(f.digest.fnv1a64);
        files.push_back(entry);
    }
    doc["files"] = files;
    return doc.dump(2) + "\n";
}

// Reports no failure of its own: the caller has to check the stream afterwards, as main does for
// standard output. Moments that are not finite are printed as they are, while the JSON has null
// for them.
void printAnalysisSummary(std::FILE* out, const AnalysisResult& r)
{
    const StationaryDistribution& d = r.distribution;
    std::fprintf(out, "Chain: %ld states, %d recurrent class%s, %ld states in the one analysed\n", r.chain.states(),
                 r.classes.count, r.classes.count == 1 ? "" : "es", r.classes.sizes.at(r.classes.chosen));
    if (r.chain.treatment.clampedEntries > 0)
        std::fprintf(out, "Transition matrix: %d negative entr%s (least %.3g) set to 0, rows renormalised\n",
                     r.chain.treatment.clampedEntries, r.chain.treatment.clampedEntries == 1 ? "y" : "ies",
                     r.chain.treatment.mostNegative);
    // This line is left open: one of the two branches below ends it with the bound, or with the
    // reason for having none, and the time.
    std::fprintf(out, "Stationary distribution: %s, residual ||pi T - pi||_1 %.3g, ", d.method.c_str(), d.residualL1);
    if (d.errorBoundL1 >= 0)
        std::fprintf(out, "error bound %.3g (%.3f s)\n", d.errorBoundL1, r.distributionSeconds);
    else
        std::fprintf(out, "no error bound: %s (%.3f s)\n", d.boundNote.c_str(), r.distributionSeconds);
    std::fprintf(out, "%-3s %14s %12s %10s %10s\n", "", "mean", "sd", "autocorr", "corr(y)");
    const std::pair<const char*, const Moment*> rows[] = {{"k", &r.moments.k}, {"y", &r.moments.y},
                                                          {"c", &r.moments.c}, {"i", &r.moments.i},
                                                          {"z", &r.moments.z}, {"lnz", &r.moments.logZ}};
    for (const auto& [name, m] : rows)
        std::fprintf(out, "%-3s %14.8g %12.6g %10.6f %10.6f\n", name, m->mean, m->sd, m->autocorrelation,
                     m->correlationWithOutput);
    std::fprintf(out, "Mean capital %.8g, deterministic steady state %.8g (ratio %.6f)\n", r.moments.k.mean,
                 r.steadyCapital, r.moments.k.mean / r.steadyCapital);
    if (r.simulated)
        std::fprintf(out, "Simulated %zu periods (seed %llu) in %.3f s: mean k %.8g, sd k %.6g\n", r.path.kIndex.size(),
                     static_cast<unsigned long long>(r.path.seed), r.simulationSeconds, r.sample.k.mean, r.sample.k.sd);
    std::fflush(out);
}
