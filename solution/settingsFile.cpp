// The settings of a run: the build's, changed by --settings FILE (the
// settings of a written solution's metadata, to solve it again exactly, or
// NAME=VALUE lines) and --set NAME=VALUE, then checked.
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "globalvars.h"
#include "host.h"
#include "metadataSettings.h"
#include "solution.h"

namespace {

using json = nlohmann::json;

// Strips the carriage return too, because std::getline leaves it at the end of a line from a CRLF
// file. Text with nothing else in it comes back empty.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The fields that follow from the settings must agree with them: the shape
// of the transition matrix, and the grids' ends and step as the host builds them at
// these settings (the device's differ in the last bits only).
std::string disagreement(const json& doc, const Settings& s)
{
    // The slack is relative to b, the expected value: an expected 40 allows 4e-8 either way, an
    // expected 0 only an exact 0. A NaN on either side fails the comparison and so counts as a
    // disagreement.
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); };
    const json& rows = doc.contains("transition_matrix") ? doc["transition_matrix"] : json();
    // A missing matrix became a null value above, which is no array, so it is refused here with
    // the same message as a wrong row count.
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(s.nz))
        return "its transition_matrix does not have nz = " + std::to_string(s.nz) + " rows";
    for (const json& row : rows)
        if (!row.is_array() || row.size() != static_cast<std::size_t>(s.nz))
            return "a row of its transition_matrix does not have nz = " + std::to_string(s.nz) + " entries";
    if (!doc.contains("grid") || !doc["grid"].is_object())
        return "it has no grid";
    // The cast comes before the product, so nz * nz is formed in std::size_t and not in int.
    std::vector<double> Z(s.nz), P(static_cast<std::size_t>(s.nz) * s.nz), K(s.nk);
    // This call must come first, as kGrid takes the Z it fills.
    productivityProcess(s, Z.data(), P.data());
    kGrid(s, Z.data(), K.data());
    const json& grid = doc["grid"];
    // The names and the k_step formula match those metadataJson writes under "grid"; a change
    // there needs the same change here.
    const std::pair<const char*, double> ends[] = {{"k_min", K.front()},
                                                   {"k_max", K.back()},
                                                   {"k_step", (K.back() - K.front()) / (s.nk - 1)},
                                                   {"z_min", Z.front()},
                                                   {"z_max", Z.back()}};
    for (const auto& [name, expected] : ends) {
        // The tests run in this order because a const json must not be indexed by an absent key,
        // and get<double> throws on a value that is not a number.
        if (!grid.contains(name) || !grid[name].is_number() || !near(grid[name].get<double>(), expected)) {
            char text[160];
            std::snprintf(text, sizeof text, "its grid's %s is not %.17g, as its settings give", name, expected);
            return text;
        }
    }
    return "";
}

// On false, chosen may already hold the file's settings, so a caller must stop there, as
// readSettingsChoices does.
bool readMetadataSettings(const std::string& path, const json& doc, ChosenSettings& chosen, std::string& error)
{
    const std::string where = "--settings " + path + ": ";
    if (!doc.is_object() || !doc.contains("program") || doc["program"] != "vfi-solution" || !doc.contains("settings") ||
        !doc["settings"].is_object()) {
        error = where + "not the metadata of a vfi-solution solution (no \"program\": \"vfi-solution\" with settings)";
        return false;
    }
    if (const std::string refusal = chooseMetadataSettings(doc["settings"], chosen); !refusal.empty()) {
        error = where + refusal;
        return false;
    }
    // The rules first: a grid at refused settings is not built.
    ChosenSettings checked = chosen;
    // Working on a copy leaves chosen as the file set it, so that later choices still build on it;
    // checkSettings judges the final values. Only the first refusal is shown here.
    if (const auto refusals = settingsRefusals(checked); !refusals.empty()) {
        error = where + refusals.front();
        return false;
    }
    if (const std::string why = disagreement(doc, checked.values); !why.empty()) {
        error = where + "its other fields disagree with its settings: " + why;
        return false;
    }
    return true;
}

// Blank and comment lines are counted as well, so the number in a message is the line's place in
// the file.
bool readAssignments(const std::string& path, std::istream& in, ChosenSettings& chosen, std::string& error)
{
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The comment is cut before '=' is looked for, so a line from settingsLines such as "tol=
        // # build: (1 - beta)*1e-8 = 1e-10" is left as "tol=", an empty value. A '#' inside a
        // value would cut it short too.
        const std::string assignment = trimmed(line.substr(0, line.find('#')));
        if (assignment.empty())
            continue;
        // The first '=' divides the line, so "nk = 200" gives "nk" and "200", and any later '='
        // stays in the value. A line without one goes whole to chooseAssignment, as the text of a
        // --set does.
        const std::size_t eq = assignment.find('=');
        const std::string name = trimmed(assignment.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trimmed(assignment.substr(eq + 1));
        const std::string refusal =
            eq == std::string::npos ? chooseAssignment(chosen, assignment) : chooseSetting(chosen, name, value);
        if (!refusal.empty()) {
            error = "--settings " + path + ":" + std::to_string(number) + ": " + refusal;
            return false;
        }
    }
    return true;
}

}  // namespace

// The content decides the format, not the file's name: a first non-blank character '{' means
// metadata, anything else assignments. An empty or blank file therefore succeeds and changes
// nothing.
bool readSettingsFile(const std::string& path, ChosenSettings& chosen, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "--settings " + path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::size_t first = content.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && content[first] == '{') {
        // The false turns exceptions off, so bad JSON comes back as a discarded value and is
        // reported like the other failures.
        const json doc = json::parse(content, nullptr, false);
        if (doc.is_discarded()) {
            error = "--settings " + path + ": not valid JSON";
            return false;
        }
        return readMetadataSettings(path, doc, chosen, error);
    }
    std::istringstream lines(content);
    return readAssignments(path, lines, chosen, error);
}

// Each choice is applied to what the ones before it left, so the order of the options counts. The
// combined result has not been checked against the rules yet; chooseJobSettings does that next.
bool readSettingsChoices(const SolutionOptions& options, ChosenSettings& chosen, std::string& error)
{
    chosen = chosenFromBuild(buildSettings, buildTolGiven);
    for (const auto& choice : options.settingsChoices) {
        if (choice.file) {
            if (!readSettingsFile(choice.value, chosen, error))
                return false;
            continue;
        }
        const std::string refusal = chooseAssignment(chosen, choice.value);
        if (!refusal.empty()) {
            error = "--set " + refusal;
            return false;
        }
    }
    return true;
}

std::string settingsLines(const ChosenSettings& chosen)
{
    std::string lines;
    for (int i = 0; i < settingIndex::count; ++i) {
        const std::string origin = std::string("  # ") + originName(chosen.origin[i]);
        // A tol that follows beta is written without a value, so that reading the lines back does
        // not fix it at today's number. With beta = 0.99 the comment shows about 1e-10.
        if (i == settingIndex::tol && !chosen.tolGiven) {
            char value[64];
            std::snprintf(value, sizeof value, "%.17g", chosen.values.tol);
            lines += std::string("tol=") + origin + ": (1 - beta)*1e-8 = " + value + "\n";
        } else {
            lines += std::string(settingName(i)) + "=" + shownSetting(chosen, i) + origin + "\n";
        }
    }
    return lines;
}

// Every refusal is gathered before returning, so the user can mend them all in one go. The newline
// goes between refusals and not after the last, and error ends empty on success.
bool checkSettings(ChosenSettings& chosen, std::string& error)
{
    std::string refusals;
    for (const std::string& refusal : settingsRefusals(chosen)) {
        refusals += (refusals.empty() ? "" : "\n");
        refusals += refusal;
    }
    error = refusals;
    return refusals.empty();
}
