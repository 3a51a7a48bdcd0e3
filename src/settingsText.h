#pragma once
// Settings chosen by name at run time: the written form of each value, read
// as configuring reads it (cmake/VfiSettingsRules.cmake), and the rules of
// settingsRules.h, with the same messages.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

// Where a setting's value came from.
enum class SettingOrigin : char { build, runTime };
const char* originName(SettingOrigin origin);  // "build" or "run time"

// The settings a solve runs with and where each came from.
struct ChosenSettings {
    Settings values{};
    std::array<SettingOrigin, settingIndex::count> origin{};
    // Each value as it was written, for the messages (empty for the build's).
    std::array<std::string, settingIndex::count> text{};
    // Whether tol was chosen itself; otherwise it follows beta.
    bool tolGiven = false;
};

// The build's settings, each of origin build.
ChosenSettings chosenFromBuild(const Settings& build, bool tolGiven);

// A setting's name in the list (as the metadata spells it), and back: -1
// for a name that is no setting.
const char* settingName(int index);
int settingIndexOf(std::string_view name);
// The names, comma-separated, for messages.
std::string settingNames();

// Sets one setting from its written form: "" on success, otherwise why it is
// refused ("nk=\"2048.5\" is refused: it must be a decimal integer ..."). An
// empty tol means (1 - beta)*1e-8.
std::string chooseSetting(ChosenSettings& chosen, std::string_view name, std::string_view text);

// Reads "NAME=VALUE" as chooseSetting does.
std::string chooseAssignment(ChosenSettings& chosen, std::string_view assignment);

// How a message names a setting with its value: "nk=2050" by default,
// "VFI_NK=2050" as configuring does, "settings.nk = 2050" for a solution's
// metadata. name is the setting's name, value as shownSetting gives it.
using SettingShown = std::function<std::string(const char* name, const std::string& value)>;

// A tol that is not chosen follows beta. Then the rules: one message for each
// rule the settings break where it reads a setting of origin run time,
// "nk=2050 is refused: nk must be ... (block_size=4)"; none when they keep
// them all. A word that names no maximiser or search is refused here too.
std::vector<std::string> settingsRefusals(ChosenSettings& chosen, const SettingShown& shown = nullptr);

// The value of one setting as the messages show it: the text it was given
// in, or the shortest form that reads back to the same value.
std::string shownSetting(const ChosenSettings& chosen, int index);
