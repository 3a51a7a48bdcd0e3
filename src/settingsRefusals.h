#pragma once
// The settings' rules at run time, for settings read from a file rather than
// built in: the same rules, with the same reasons, as src/globalvars.cpp
// asserts when the program is built.
#include <functional>
#include <string>
#include <vector>

#include "globalvars.h"

// One value of each setting; device_search points into storage the caller keeps.
struct SettingsValues {
#define VFI_SETTING_MEMBER(type, name, meaning) type name{};
    VFI_SETTINGS(VFI_SETTING_MEMBER)
#undef VFI_SETTING_MEMBER
};

// How a message names a setting with its value: "VFI_NK=2050" when
// configuring, "settings.nk = 2050" for a solution's metadata. name is the
// setting's lower-case name, value its shortest exact decimal form.
using SettingShown = std::function<std::string(const char* name, const std::string& value)>;

// One message per broken rule, "<shown> is refused: <reason>"; empty when
// every rule holds.
std::vector<std::string> settingsRefusals(const SettingsValues& settings, const SettingShown& shown);
