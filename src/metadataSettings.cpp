/*
 * Turns a JSON object of solver settings into chosen settings, or returns text saying why it is
 * refused. Each entry is checked for kind, written as text and handed to chooseSetting; a final
 * pass then requires every setting to be present. Files that carry lambda in place of
 * tauchen_width are also accepted.
 */
#include "metadataSettings.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// A number of the metadata as the setting's written form: the shortest text
// that reads back to the same double, or the integer itself.
bool writtenForm(const json& value, std::string& text)
{
    if (value.is_string()) {
        text = value.get<std::string>();
        return true;
    }
    if (value.is_number_integer()) {
        // Unsigned values are read as such because those above the signed maximum would not fit a
        // long long.
        text = value.is_number_unsigned() ? std::to_string(value.get<unsigned long long>())
                                          : std::to_string(value.get<long long>());
        return true;
    }
    if (value.is_number_float()) {
        char digits[32];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value.get<double>());
        // The shortest form of 2.0 is "2", which becomes "2.0"; "0.5" and "1e+20" stay as they
        // are.
        text.assign(digits, end);
        // An integral double such as 2 reads as a real only with its point.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        return true;
    }
    return false;
}

}  // namespace

// The first refusal returns at once, and choices already handed to chosen are not undone here.
std::string chooseMetadataSettings(const json& settings, ChosenSettings& chosen)
{
    if (!settings.is_object())
        return "its settings are " + settings.dump() + ", not an object";
    for (const auto& [name, value] : settings.items()) {
        if (name == "lambda") {
            // With both names present, lambda only has to equal tauchen_width, whose own entry
            // supplies the value; alone, lambda is chosen as tauchen_width.
            const json* width = settings.contains("tauchen_width") ? &settings["tauchen_width"] : nullptr;
            if (width != nullptr && *width == value)
                continue;
            std::string text;
            if (width != nullptr || !value.is_number() || !writtenForm(value, text))
                return "its lambda is " + value.dump() +
                       (width != nullptr ? ", not its tauchen_width " + width->dump() : ", not a number");
            if (std::string refusal = chooseSetting(chosen, "tauchen_width", text); !refusal.empty())
                return refusal;
            continue;
        }
        // The metadata writes the words as strings, every other setting as a number.
        const int index = settingIndexOf(name);
        const bool word = index == settingIndex::maxtype || index == settingIndex::device_search ||
                          index == settingIndex::shock_discretisation;
        std::string text;
        // writtenForm accepts strings for any setting, so the kind is compared first. A name
        // without an index skips this test and reaches chooseSetting with empty text.
        if (index >= 0 && (word != value.is_string() || !writtenForm(value, text)))
            return "setting " + name + " is " + value.dump() + ", not " + (word ? "a string" : "a number");
        if (std::string refusal = chooseSetting(chosen, name, text); !refusal.empty())
            return refusal;
    }
    // A file with only lambda may also lack shock_discretisation; any other absent setting is
    // refused.
    const bool olderFile = settings.contains("lambda") && !settings.contains("tauchen_width");
    for (int i = 0; i < settingIndex::count; ++i) {
        const bool olderFileLacks =
            olderFile && (i == settingIndex::tauchen_width || i == settingIndex::shock_discretisation);
        if (!settings.contains(settingName(i)) && !olderFileLacks)
            return std::string("its settings have no ") + settingName(i);
    }
    return "";
}
