#pragma once
// The build's settings, with values chosen when the project is configured
// (cmake/VfiSettings.cmake), defined once in globalvars.cpp. The routines take
// the Settings they solve with (settings.h); `vfi` and the two-argument
// solvers pass these.
#include "settings.h"

extern const Settings buildSettings;
// Whether the build's tol was configured itself rather than following beta.
extern const bool buildTolGiven;

// The build's settings by name, in their written types (maxtype a letter,
// device_search and shock_discretisation words), for programs built at one setting: the tests and
// the benchmarks.
constexpr double namedSetting(double value) { return value; }
constexpr int namedSetting(int value) { return value; }
constexpr char namedSetting(MaxType value) { return letterOf(value); }
constexpr const char* namedSetting(DeviceSearch value) { return nameOf(value); }
constexpr const char* namedSetting(ShockDiscretisation value) { return nameOf(value); }
#define VFI_DECLARE_SETTING(type, name, meaning) extern decltype(namedSetting(type{})) const name;
VFI_SETTINGS(VFI_DECLARE_SETTING)
#undef VFI_DECLARE_SETTING
