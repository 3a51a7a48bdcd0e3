// The settings' rules at run time against configuring's: for settings that
// break a rule, each run-time refusal is the message configuring gives.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <functional>
#include <type_traits>

#include "programRun.h"
#include "settingsRefusals.h"

namespace {

SettingsValues configured()
{
    SettingsValues s;
#define VFI_COPY_SETTING(type, name, meaning) s.name = name;
    VFI_SETTINGS(VFI_COPY_SETTING)
#undef VFI_COPY_SETTING
    return s;
}

std::string asConfigured(const char* name, const std::string& value)
{
    std::string shown = "VFI_";
    for (const char* c = name; *c != '\0'; ++c)
        shown += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return shown + "=" + value;
}

// This build's settings as configuring is given them, so that it starts
// from the same values as configured().
std::vector<std::string> configuredDefines()
{
    const auto text = [](auto value) {
        if constexpr (std::is_same_v<decltype(value), char>)
            return std::string(1, value);
        else if constexpr (std::is_same_v<decltype(value), const char*>)
            return std::string(value);
        else {
            char digits[32];
            return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        }
    };
    std::vector<std::string> defines;
#define VFI_DEFINE_SETTING(type, name, meaning) defines.push_back("-D" + asConfigured(#name, text(name)));
    VFI_SETTINGS(VFI_DEFINE_SETTING)
#undef VFI_DEFINE_SETTING
    return defines;
}

TEST(SettingsRules, RunTimeRefusalsAreConfiguringsMessages)
{
    const struct {
        std::vector<std::string> defines;  // as given to configuring
        std::function<void(SettingsValues&)> set;
    } cases[] = {
        {{"-DVFI_ETA=1"}, [](SettingsValues& s) { s.eta = 1; }},
        {{"-DVFI_BETA=2"}, [](SettingsValues& s) { s.beta = 2; }},
        {{"-DVFI_ALPHA=0"}, [](SettingsValues& s) { s.alpha = 0; }},
        {{"-DVFI_DELTA=1.5"}, [](SettingsValues& s) { s.delta = 1.5; }},
        {{"-DVFI_RHO=-1"}, [](SettingsValues& s) { s.rho = -1; }},
        {{"-DVFI_SIGMA=1e-320"}, [](SettingsValues& s) { s.sigma = 1e-320; }},
        {{"-DVFI_SIGMA=1e-300"}, [](SettingsValues& s) { s.sigma = 1e-300; }},
        {{"-DVFI_MU=100"}, [](SettingsValues& s) { s.mu = 100; }},
        {{"-DVFI_ETA=-1"}, [](SettingsValues& s) { s.eta = -1; }},
        {{"-DVFI_NK=2050"}, [](SettingsValues& s) { s.nk = 2050; }},
        {{"-DVFI_NZ=1025", "-DVFI_BLOCK_SIZE=1"}, [](SettingsValues& s) { s.nz = 1025, s.block_size = 1; }},
        {{"-DVFI_BLOCK_SIZE=512"}, [](SettingsValues& s) { s.block_size = 512; }},
        {{"-DVFI_NK=1073741824"}, [](SettingsValues& s) { s.nk = 1073741824; }},
        {{"-DVFI_TOL=1"}, [](SettingsValues& s) { s.tol = 1; }},
        {{"-DVFI_MAXTYPE=x"}, [](SettingsValues& s) { s.maxtype = 'x'; }},
        {{"-DVFI_HOWARD=0", "-DVFI_MAXSTEPS=0"}, [](SettingsValues& s) { s.howard = 0, s.maxsteps = 0; }},
        {{"-DVFI_DEVICE_SEARCH=fast"}, [](SettingsValues& s) { s.device_search = "fast"; }},
    };
    EXPECT_TRUE(settingsRefusals(configured(), asConfigured).empty());
    for (const auto& c : cases) {
        SettingsValues s = configured();
        c.set(s);
        const std::vector<std::string> refusals = settingsRefusals(s, asConfigured);
        std::vector<std::string> args = configuredDefines();
        args.insert(args.end(), c.defines.begin(), c.defines.end());
        args.push_back("-DVFI_CHECK_COMPILER=" VFI_CXX_COMPILER);
        args.push_back("-P");
        args.push_back(VFI_SETTINGS_RULES_SCRIPT);
        const ProgramRun run = runProgram(VFI_CMAKE_COMMAND, args);
        ASSERT_NE(run.exitCode, 0) << c.defines[0] << ": configuring accepted it";
        EXPECT_FALSE(refusals.empty()) << c.defines[0] << "\n" << run.err;
        for (const std::string& r : refusals)
            EXPECT_NE(run.err.find(r), std::string::npos) << r << "\nconfiguring said:\n" << run.err;
    }
}

}  // namespace
