// The settings' rules at run time against configuring's: for settings that
// break a rule, each run-time refusal is the message configuring gives, the
// settings named as configuring names them.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <type_traits>

#include "globalvars.h"
#include "programRun.h"
#include "settingsText.h"

namespace {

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

// The settings of the defines ("-DVFI_NK=2050"), chosen at run time over the
// build's, every setting as read from a file.
ChosenSettings chosenBy(const std::vector<std::string>& defines)
{
    ChosenSettings chosen = chosenFromBuild(buildSettings, true);
    chosen.origin.fill(SettingOrigin::runTime);
    for (const std::string& define : defines) {
        const std::size_t eq = define.find('=');
        std::string name = define.substr(6, eq - 6);  // after "-DVFI_"
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(chooseSetting(chosen, name, define.substr(eq + 1)), "") << define;
    }
    return chosen;
}

TEST(SettingsRules, RunTimeRefusalsAreConfiguringsMessages)
{
    const struct {
        std::vector<std::string> defines;  // as given to configuring
    } cases[] = {
        {{"-DVFI_ETA=1.00000000001"}},
        {{"-DVFI_BETA=2"}},
        {{"-DVFI_ALPHA=0"}},
        {{"-DVFI_DELTA=1.5"}},
        {{"-DVFI_RHO=-1"}},
        {{"-DVFI_SIGMA=1e-320"}},
        {{"-DVFI_SIGMA=1e-300"}},
        {{"-DVFI_MU=100"}},
        {{"-DVFI_ETA=-1"}},
        {{"-DVFI_NK=2050"}},
        {{"-DVFI_NZ=1025", "-DVFI_BLOCK_SIZE=1"}},
        {{"-DVFI_BLOCK_SIZE=512"}},
        {{"-DVFI_NK=1073741824"}},
        {{"-DVFI_TOL=1"}},
        {{"-DVFI_MAXTYPE=x"}},
        {{"-DVFI_HOWARD=0", "-DVFI_MAXSTEPS=0"}},
        {{"-DVFI_DEVICE_SEARCH=fast"}},
    };
    ChosenSettings unchanged = chosenBy({});
    EXPECT_TRUE(settingsRefusals(unchanged, asConfigured).empty());
    for (const auto& c : cases) {
        ChosenSettings chosen = chosenBy(c.defines);
        const std::vector<std::string> refusals = settingsRefusals(chosen, asConfigured);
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
