// Settings chosen by name at run time: the written forms read as configuring
// reads them, tol following beta, and the rules applied where a chosen
// setting is read. (Every refused case of the configure-time table also runs
// through vfi-solution --set: tests/host/CMakeLists.txt.)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "globalvars.h"
#include "settingsText.h"

namespace {

ChosenSettings fromBuild() { return chosenFromBuild(buildSettings, false); }

double chosenReal(const char* name, const char* text)
{
    ChosenSettings chosen = fromBuild();
    const std::string refusal = chooseSetting(chosen, name, text);
    EXPECT_EQ(refusal, "") << name << "=" << text;
    switch (settingIndexOf(name)) {
        case settingIndex::mu:
            return chosen.values.mu;
        case settingIndex::sigma:
            return chosen.values.sigma;
        default:
            return chosen.values.beta;
    }
}

// Each form gives the double the compiler makes of the same literal.
TEST(SettingText, RealFormsReadAsTheCompilerReadsThem)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        const char* text;
        double value;
    } cases[] = {
        {"beta", "0.984", 0.984},
        {"beta", ".5", .5},
        {"beta", "5.", 5.},
        {"mu", "+0.25", +0.25},
        {"mu", "-2E-3", -2E-3},
        {"mu", "7", 7.0},
        {"mu", "123456789012345678", 123456789012345678.0},
        {"beta", "1.00000000000000001", 1.0},
        {"sigma", "1e-320", 1e-320},  // subnormal, kept
        {"mu", "1e400", infinity},    // past the largest double: infinite, then refused by the rules
        {"mu", "-1e400", -infinity},
        {"mu", "1e-400", 0.0},  // below the least: zero
        {"mu", "0.000e999999999999999999999", 0.0},
    };
    for (const auto& c : cases) {
        const double value = chosenReal(c.name, c.text);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
    EXPECT_TRUE(std::signbit(chosenReal("mu", "-0")));
}

TEST(SettingText, MalformedValuesAreRefusedWithTheFormTheyMustHave)
{
    const struct {
        const char* name;
        const char* text;
        const char* form;
    } cases[] = {
        {"nk", "+64", "a decimal integer"},         {"nk", "0x40", "a decimal integer"},
        {"nk", " 64", "a decimal integer"},         {"nk", "64 ", "a decimal integer"},
        {"nk", "-0064", "a decimal integer"},       {"nk", "1e3", "a decimal integer"},
        {"nk", "-2147483649", "fit an int"},        {"eta", "inf", "a decimal number"},
        {"eta", "1e", "a decimal number"},          {"eta", "e5", "a decimal number"},
        {"eta", "--1", "a decimal number"},         {"eta", "1.5x", "a decimal number"},
        {"eta", "1,5", "a decimal number"},         {"mu", "-00", "a decimal number"},
        {"mu", "10000000000000000000", "exponent"}, {"maxtype", "", "a word"},
        {"device_search", "full warm", "a word"},   {"shock_discretisation", "rouwen-horst", "a word"},
    };
    for (const auto& c : cases) {
        ChosenSettings chosen = fromBuild();
        const std::string refusal = chooseSetting(chosen, c.name, c.text);
        EXPECT_EQ(refusal.rfind(std::string(c.name) + "=\"" + c.text + "\" is refused: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.form), std::string::npos) << refusal;
        EXPECT_EQ(chosen.origin[settingIndexOf(c.name)], SettingOrigin::build) << c.text;
    }
    ChosenSettings chosen = fromBuild();
    EXPECT_EQ(chooseSetting(chosen, "nk", "-2147483648"), "");
    EXPECT_EQ(chosen.values.nk, std::numeric_limits<int>::min());
}

TEST(SettingText, NamesAreTheMetadatasAndAnAssignmentNeedsOne)
{
    ChosenSettings chosen = fromBuild();
    EXPECT_NE(chooseAssignment(chosen, "etaa=1.5").find("'etaa' is not a setting (the settings: eta, beta,"),
              std::string::npos);
    EXPECT_NE(chooseAssignment(chosen, "ETA=1.5").find("'ETA' is not a setting"), std::string::npos);
    EXPECT_NE(chooseAssignment(chosen, "eta").find("'eta' is not NAME=VALUE"), std::string::npos);
    EXPECT_NE(chooseAssignment(chosen, "=1.5").find("is not NAME=VALUE"), std::string::npos);
    EXPECT_EQ(chooseAssignment(chosen, "device_search=warm"), "");
    EXPECT_EQ(chooseAssignment(chosen, "maxtype=g"), "");
    EXPECT_EQ(chosen.values.device_search, DeviceSearch::warm);
    EXPECT_EQ(chosen.values.maxtype, MaxType::grid);
}

// tol is (1 - beta)*1e-8 of the beta solved with, unless it is chosen itself;
// an empty tol makes it follow beta again.
TEST(SettingText, TolFollowsBetaUnlessChosen)
{
    ChosenSettings chosen = fromBuild();
    ASSERT_EQ(chooseAssignment(chosen, "beta=0.95"), "");
    EXPECT_TRUE(settingsRefusals(chosen).empty());
    EXPECT_EQ(chosen.values.tol, (1.0 - 0.95) * 1e-8);
    EXPECT_EQ(chosen.origin[settingIndex::tol], SettingOrigin::runTime);

    ASSERT_EQ(chooseAssignment(chosen, "tol=1e-6"), "");
    ASSERT_EQ(chooseAssignment(chosen, "beta=0.9"), "");
    EXPECT_TRUE(settingsRefusals(chosen).empty());
    EXPECT_EQ(chosen.values.tol, 1e-6);

    ASSERT_EQ(chooseAssignment(chosen, "tol="), "");
    EXPECT_TRUE(settingsRefusals(chosen).empty());
    EXPECT_EQ(chosen.values.tol, (1.0 - 0.9) * 1e-8);

    ChosenSettings untouched = fromBuild();
    EXPECT_TRUE(settingsRefusals(untouched).empty());
    EXPECT_EQ(untouched.values.tol, buildSettings.tol);
    EXPECT_EQ(untouched.origin[settingIndex::tol], SettingOrigin::build);
}

// A rule is checked where it reads a setting chosen at run time, and names
// the other setting it reads with its value; the build's own settings were
// checked when it was built, even when a fixture built them unchecked.
TEST(SettingText, RulesApplyWhereAChosenSettingIsRead)
{
    Settings unchecked = buildSettings;
    unchecked.nk = 2050;
    ChosenSettings chosen = chosenFromBuild(unchecked, false);
    EXPECT_TRUE(settingsRefusals(chosen).empty());

    ASSERT_EQ(chooseAssignment(chosen, "block_size=8"), "");
    auto refusals = settingsRefusals(chosen);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0],
              "nk=2050 is refused: nk must be at least 2 and a positive multiple of block_size (block_size=8)");

    ChosenSettings two = fromBuild();
    ASSERT_EQ(chooseAssignment(two, "beta=1.0"), "");
    ASSERT_EQ(chooseAssignment(two, "howard=0"), "");
    refusals = settingsRefusals(two);
    ASSERT_EQ(refusals.size(), 2u);  // each broken rule, and no tol formed from a refused beta
    EXPECT_EQ(refusals[0].rfind("beta=1.0 is refused: beta must lie strictly between 0 and 1", 0), 0u);
    EXPECT_EQ(refusals[1], "howard=0 is refused: howard must be at least 1");
}

}  // namespace
