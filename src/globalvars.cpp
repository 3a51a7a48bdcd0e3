// The settings, with values chosen when the project is configured
// (see cmake/VfiSettings.cmake). This is the only definition of each.
#include "globalvars.h"

#include "settingsRules.h"

// Every value comes from the build (cmake/VfiSettings.cmake holds the
// defaults); a missing one is a build set up by hand.
#if !defined(VFI_ETA) || !defined(VFI_BETA) || !defined(VFI_ALPHA) || !defined(VFI_DELTA) || !defined(VFI_MU) ||    \
    !defined(VFI_RHO) || !defined(VFI_SIGMA) || !defined(VFI_BLOCK_SIZE) || !defined(VFI_NK) || !defined(VFI_NZ) || \
    !defined(VFI_MAXTYPE) || !defined(VFI_HOWARD) || !defined(VFI_MAXSTEPS) || !defined(VFI_DEVICE_SEARCH) ||       \
    !defined(VFI_SHOCK_DISCRETISATION) || !defined(VFI_TAUCHEN_WIDTH)
#error "a VFI_* setting is not defined: build with CMake, which defines them all (cmake/VfiSettingsRules.cmake)"
#endif

#define VFI_STRINGIFY_(x) #x
#define VFI_STRINGIFY(x) VFI_STRINGIFY_(x)
// "VFI_NK=2050": a setting as it was given, for the messages below.
#define VFI_SHOWN(setting) #setting "=" VFI_STRINGIFY(setting)

namespace {
constexpr double etaValue = VFI_ETA;
constexpr double betaValue = VFI_BETA;
constexpr double alphaValue = VFI_ALPHA;
constexpr double deltaValue = VFI_DELTA;
constexpr double muValue = VFI_MU;
constexpr double rhoValue = VFI_RHO;
constexpr double sigmaValue = VFI_SIGMA;
constexpr int block_sizeValue = VFI_BLOCK_SIZE;
constexpr int nkValue = VFI_NK;
constexpr int nzValue = VFI_NZ;
#ifdef VFI_TOL
constexpr double tolValue = VFI_TOL;
#else
// Evaluated in double arithmetic: 1.6000000000000015e-10 with the default
// beta, not the literal 1.6e-10.
constexpr double tolValue = tolOfBeta(VFI_BETA);
#endif
constexpr const char maxtypeText[] = VFI_STRINGIFY(VFI_MAXTYPE);
// A word that names no maximiser keeps its letter, for the rule below (and
// the fixtures built unchecked) to see.
constexpr MaxType maxtypeValue = sizeof(maxtypeText) == 2 ? static_cast<MaxType>(maxtypeText[0]) : MaxType{};
constexpr int howardValue = VFI_HOWARD;
constexpr int maxstepsValue = VFI_MAXSTEPS;
constexpr const char deviceSearchText[] = VFI_STRINGIFY(VFI_DEVICE_SEARCH);

constexpr bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr DeviceSearch device_searchValue = sameText(deviceSearchText, "warm")   ? DeviceSearch::warm
                                            : sameText(deviceSearchText, "full") ? DeviceSearch::full
                                                                                 : DeviceSearch{2};
constexpr const char shockDiscretisationText[] = VFI_STRINGIFY(VFI_SHOCK_DISCRETISATION);
constexpr ShockDiscretisation shock_discretisationValue =
    sameText(shockDiscretisationText, "tauchen")       ? ShockDiscretisation::tauchen
    : sameText(shockDiscretisationText, "rouwenhorst") ? ShockDiscretisation::rouwenhorst
                                                       : ShockDiscretisation{2};
constexpr double tauchen_widthValue = VFI_TAUCHEN_WIDTH;

#define VFI_BUILT_VALUE(type, name, meaning) name##Value,
constexpr Settings built = {VFI_SETTINGS(VFI_BUILT_VALUE)};
#undef VFI_BUILT_VALUE
}  // namespace

// The rules of settingsRules.h on the build's values, refused when the
// program is built (and, through the same checks, when the project is
// configured). A tol that follows beta is in range for every beta accepted.
// Test fixtures that need a refused setting on purpose build with
// VFI_UNCHECKED_SETTINGS.
#ifndef VFI_UNCHECKED_SETTINGS
#ifdef VFI_TOL
#define VFI_RULE_APPLIES(name) true
#else
#define VFI_RULE_APPLIES(name) (settingIndex::name != settingIndex::tol)
#endif
// " (VFI_NZ=4, VFI_MU=0)": the other settings a rule reads, as they were given.
#define VFI_SHOWN_OTHER(name, NAME) VFI_SHOWN(VFI_##NAME)
#define VFI_SHOWN_SEPARATOR() ", "
#define VFI_SHOWN_OTHERS(...) __VA_OPT__(" (" VFI_FOR_OTHERS(VFI_SHOWN_OTHER, VFI_SHOWN_SEPARATOR, __VA_ARGS__) ")")
#define VFI_ASSERT_RULE(name, NAME, holds, rule, ...)                              \
    static_assert(                                                                 \
        !VFI_RULE_APPLIES(name) || [](const Settings& s) { return holds; }(built), \
        VFI_SHOWN(VFI_##NAME) " is refused: " rule VFI_SHOWN_OTHERS(__VA_ARGS__));
VFI_SETTINGS_RULES(VFI_ASSERT_RULE)
#undef VFI_ASSERT_RULE
#undef VFI_SHOWN_OTHERS
#undef VFI_SHOWN_SEPARATOR
#undef VFI_SHOWN_OTHER
#undef VFI_RULE_APPLIES
#endif

const Settings buildSettings = built;
#ifdef VFI_TOL
const bool buildTolGiven = true;
#else
const bool buildTolGiven = false;
#endif

// Each setting is its checked value.
#define VFI_DEFINE_SETTING(type, name, meaning) decltype(namedSetting(type{})) const name = namedSetting(built.name);
VFI_SETTINGS(VFI_DEFINE_SETTING)
#undef VFI_DEFINE_SETTING
