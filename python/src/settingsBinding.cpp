// Settings by name from Python: the run-time rules of vfi-solution --set, with
// their messages.
#include <pybind11/stl.h>

#include "bindings.h"
#include "globalvars.h"

namespace {

// The overload is picked by the static type of the settings field that settingsDict passes in, so
// a setting of a further type may need an overload here.
py::object valueOf(double value) { return py::float_(value); }
py::object valueOf(int value) { return py::int_(value); }
py::object valueOf(MaxType value) { return py::str(std::string(1, letterOf(value))); }
py::object valueOf(DeviceSearch value) { return py::str(nameOf(value)); }
py::object valueOf(ShockDiscretisation value) { return py::str(nameOf(value)); }

}  // namespace

ChosenSettings chooseSettings(const std::vector<std::pair<std::string, std::string>>& assignments)
{
    // Starts again from the build's settings on each call, so nothing carries over from an earlier
    // one.
    ChosenSettings chosen = chosenFromBuild(buildSettings, buildTolGiven);
    for (const auto& [name, text] : assignments) {
        // A refused assignment ends the loop at once, while the rules in settingsRefusals wait
        // until the last assignment is in, so a combination that is invalid only halfway through
        // is not refused.
        const std::string refusal = chooseSetting(chosen, name, text);
        if (!refusal.empty())
            throw py::value_error(refusal);
    }
    std::string refusals;
    // The newline goes before a refusal except the first, so refusals a and b give two lines with
    // no trailing break.
    for (const std::string& refusal : settingsRefusals(chosen))
        refusals += (refusals.empty() ? "" : "\n") + refusal;
    if (!refusals.empty())
        throw py::value_error(refusals);
    return chosen;
}

py::dict settingsDict(const Settings& settings)
{
    py::dict values;
// The field's own name, turned to text by the preprocessor, is the key, so renaming a field
// renames the key Python sees.
#define VFI_SETTING_VALUE(type, name, meaning) values[#name] = valueOf(settings.name);
    VFI_SETTINGS(VFI_SETTING_VALUE)
#undef VFI_SETTING_VALUE
    return values;
}

void bindSettings(py::module_& m)
{
    m.def(
        "check_settings",
        [](const std::vector<std::pair<std::string, std::string>>& assignments) {
            return settingsDict(chooseSettings(assignments).values);
        },
        "The build's settings changed by (name, text) assignments, checked; ValueError with the rule's message.");
    m.def(
        "settings_lines",
        [](const std::vector<std::pair<std::string, std::string>>& assignments) {
            return settingsLines(chooseSettings(assignments));
        },
        "The settings as vfi-solution --print-settings shows them.");
    m.def(
        "setting_meanings",
        [] {
            py::dict meanings;
// Expands the same list as settingsDict, so both dicts have the same keys in the same order.
#define VFI_SETTING_MEANING(type, name, meaning) meanings[#name] = meaning;
            VFI_SETTINGS(VFI_SETTING_MEANING)
#undef VFI_SETTING_MEANING
            return meanings;
        },
        "Each setting's name and what it means, in order.");
    m.def(
        "build_settings", [] { return settingsDict(buildSettings); }, "The settings the module was built with.");
}
