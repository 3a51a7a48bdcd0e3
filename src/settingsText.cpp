/*
 * Turns settings given as text at run time into typed values and checks them against the rule
 * table. Choices start from the build's values; each accepted text then replaces one value and
 * records its origin and wording under the same index. Reading refuses only text of the wrong form
 * or size, while ranges and unknown words are left to the rules. The rule check belongs after the
 * last choice, because it first derives a tol that was not given from beta. Refusals come back as
 * messages, and an empty one means the text was accepted.
 */
#include "settingsText.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "settingsRules.h"

const char* originName(SettingOrigin origin) { return origin == SettingOrigin::build ? "build" : "run time"; }

// No text is recorded here, so shownSetting formats the build's values itself. With tolGiven false
// the build's tol is only provisional: settingsRefusals replaces it with one computed from beta.
ChosenSettings chosenFromBuild(const Settings& build, bool tolGiven)
{
    ChosenSettings chosen;
    chosen.values = build;
    chosen.origin.fill(SettingOrigin::build);
    chosen.tolGiven = tolGiven;
    return chosen;
}

namespace {

// Filled in the order of VFI_SETTINGS and addressed by settingIndex, so both must keep the same
// order, or messages and lookups would name the wrong setting.
constexpr const char* names[settingIndex::count] = {
#define VFI_SETTING_NAME(type, name, meaning) #name,
    VFI_SETTINGS(VFI_SETTING_NAME)
#undef VFI_SETTING_NAME
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The forms of cmake/VfiSettingsRules.cmake: a decimal integer without
// leading zeros, -?(0|[1-9][0-9]*).
bool isIntegerForm(std::string_view t)
{
    // Only a minus is dropped: "-5" passes, "+5" does not. A lone "-" becomes empty and fails the
    // next test.
    if (!t.empty() && t.front() == '-')
        t.remove_prefix(1);
    if (t.empty() || (t.front() == '0' && t.size() > 1))
        return false;
    for (char c : t)
        if (!isDigit(c))
            return false;
    return true;
}

// [-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?
bool isDecimalForm(std::string_view t)
{
    // The cursor i moves over sign, digits, point and exponent in turn; digits() advances it and
    // returns how many digits it passed.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        fraction = digits();
    }
    // A digit is needed on at least one side of the point: "5." and ".5" pass, "." and the empty
    // text do not.
    if (whole == 0 && fraction == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Unread characters mean the text is no number: "1.5x" stops at 3 of 4.
    return i == t.size();
}

bool isWordForm(std::string_view t)
{
    if (t.empty())
        return false;
    for (char c : t)
        if (!(isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
            return false;
    return true;
}

// Digits only, as an integer literal would be: the compiler reads such a
// real as an integer, octal with a leading zero and not at all past a long long.
bool isIntegerOnly(std::string_view t)
{
    if (!t.empty() && (t.front() == '-' || t.front() == '+'))
        t.remove_prefix(1);
    for (char c : t)
        if (!isDigit(c))
            return false;
    return !t.empty();
}

// The power of ten of a decimal number's leading digit, for one that does not
// fit a double: past the largest it is infinite, below the least it is zero,
// as the compiler makes it.
long long leadingPowerOfTen(std::string_view t)
{
    // The text must already have passed isDecimalForm, since the first character and the one after
    // e are read unchecked. In "0.05" the zero after the point gives -1 and the 5 gives -2, so the
    // result is -2; "12e400" gives 1 + 400 = 401.
    long long power = 0;
    bool seenDigit = false, afterPoint = false;
    std::size_t i = (t.front() == '-' || t.front() == '+') ? 1 : 0;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            afterPoint = true;
        } else if (!seenDigit && t[i] == '0') {
            if (afterPoint)
                --power;
        } else if (!seenDigit) {
            seenDigit = true;
            if (afterPoint)
                --power;
        } else if (!afterPoint) {
            ++power;
        }
    }
    if (i < t.size()) {
        long long exponent = 0;
        // std::from_chars does not accept a leading plus, so it is stepped over; a minus stays and
        // is read with the digits.
        const char* first = t.data() + i + 1 + (t[i + 1] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, t.data() + t.size(), exponent);
        // An exponent too long for a long long becomes 2^40 in magnitude: far beyond a double's
        // range, yet small enough that adding it to power does not overflow.
        if (error == std::errc::result_out_of_range)
            exponent = *first == '-' ? -(1LL << 40) : (1LL << 40);
        power += exponent;
    }
    return power;
}

std::string refusedForm(int index, std::string_view text, const char* why)
{
    return std::string(names[index]) + "=\"" + std::string(text) + "\" is refused: " + why;
}

// The readValue overloads are picked by a setting's type in chooseSetting. Here the form check
// guarantees that std::from_chars reads the whole text, so the error left to test is a number
// outside int, on either side.
std::string readValue(int index, std::string_view text, int& value)
{
    if (!isIntegerForm(text))
        return refusedForm(index, text, "it must be a decimal integer without leading zeros");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return refusedForm(index, text, "it must fit an int (at most 2147483647)");
    return "";
}

std::string readValue(int index, std::string_view text, double& value)
{
    const auto refused = [&] { return refusedForm(index, text, "it must be a decimal number such as 0.35 or 1e-8"); };
    if (!isDecimalForm(text))
        return refused();
    // The compiler reads 010 as octal.
    const std::string_view digits = text.front() == '-' || text.front() == '+' ? text.substr(1) : text;
    // "010" is refused, while "0" and "0.10" pass.
    if (isIntegerOnly(text) && digits.size() > 1 && digits.front() == '0')
        return refused();
    const std::string_view unsignedText = text.front() == '+' ? text.substr(1) : text;
    const auto [end, error] = std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    // std::from_chars leaves value untouched when out of range, so it is set here: "1e999" becomes
    // infinity and "-1e-999" becomes -0.0. The rules then judge that value like another.
    if (error == std::errc::result_out_of_range) {
        const double magnitude = leadingPowerOfTen(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = text.front() == '-' ? -magnitude : magnitude;
    }
    // An integer literal of more digits than a long long holds does not compile.
    if (isIntegerOnly(text) && std::fabs(value) > 1e18)
        return refusedForm(index, text, "write a number this large with an exponent");
    return "";
}

std::string readValue(int index, std::string_view text, MaxType& value)
{
    if (!isWordForm(text))
        return refusedForm(index, text, "it must be a word of letters, digits and underscores");
    // Another word holds no maximiser: the rules refuse it, with the word.
    value = text == "g" ? MaxType::grid : text == "b" ? MaxType::binary : MaxType{};
    return "";
}

std::string readValue(int index, std::string_view text, DeviceSearch& value)
{
    if (!isWordForm(text))
        return refusedForm(index, text, "it must be a word of letters, digits and underscores");
    // DeviceSearch{2} holds every other word and must stay distinct from full and warm, or the
    // device_search rule would accept a misspelling. Matching is case-sensitive, so "Full" ends up
    // here.
    value = text == "full" ? DeviceSearch::full : text == "warm" ? DeviceSearch::warm : DeviceSearch{2};
    return "";
}

std::string readValue(int index, std::string_view text, ShockDiscretisation& value)
{
    if (!isWordForm(text))
        return refusedForm(index, text, "it must be a word of letters, digits and underscores");
    // The value 2 plays the same part for the shock_discretisation rule.
    value = text == "tauchen"       ? ShockDiscretisation::tauchen
            : text == "rouwenhorst" ? ShockDiscretisation::rouwenhorst
                                    : ShockDiscretisation{2};
    return "";
}

std::string shownValue(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}
std::string shownValue(int value) { return std::to_string(value); }
std::string shownValue(MaxType value) { return std::string(1, letterOf(value)); }
std::string shownValue(DeviceSearch value) { return nameOf(value); }
std::string shownValue(ShockDiscretisation value) { return nameOf(value); }

}  // namespace

// The index is not checked, so the -1 that settingIndexOf returns for an unknown name must not be
// passed on.
const char* settingName(int index) { return names[index]; }

int settingIndexOf(std::string_view name)
{
    for (int i = 0; i < settingIndex::count; ++i)
        if (name == names[i])
            return i;
    return -1;
}

std::string settingNames()
{
    std::string all;
    for (int i = 0; i < settingIndex::count; ++i) {
        if (i > 0)
            all += ", ";
        all += names[i];
    }
    return all;
}

// On refusal chosen is left unchanged; a later choice of the same setting replaces the earlier
// one.
std::string chooseSetting(ChosenSettings& chosen, std::string_view name, std::string_view text)
{
    const int index = settingIndexOf(name);
    if (index < 0)
        return std::string("'").append(name) + "' is not a setting (the settings: " + settingNames() + ")";
    std::string refusal;
    // An empty tol asks for the one derived from beta, undoing an earlier explicit tol. For other
    // settings empty text reaches readValue, whose form checks refuse it.
    if (index == settingIndex::tol && text.empty()) {
        chosen.tolGiven = false;
    } else {
        switch (index) {
// Each case reads into a local copy because a reader can write its result and still refuse: a
// twenty-digit integer for a real setting is parsed first and refused for its size afterwards.
#define VFI_READ_SETTING(type, name, meaning)    \
    case settingIndex::name: {                   \
        type value = chosen.values.name;         \
        refusal = readValue(index, text, value); \
        if (refusal.empty())                     \
            chosen.values.name = value;          \
        break;                                   \
    }
            VFI_SETTINGS(VFI_READ_SETTING)
#undef VFI_READ_SETTING
        }
        if (!refusal.empty())
            return refusal;
        if (index == settingIndex::tol)
            chosen.tolGiven = true;
    }
    chosen.origin[index] = SettingOrigin::runTime;
    // The wording is kept so that messages repeat what was typed, such as 1e-08, rather than a
    // reformatted value.
    chosen.text[index] = std::string(text);
    return "";
}

std::string chooseAssignment(ChosenSettings& chosen, std::string_view assignment)
{
    // Splits at the first equals sign, so later ones belong to the value. An empty value is passed
    // on, as "tol=" has a meaning; an empty name is refused.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return std::string("'").append(assignment) + "' is not NAME=VALUE (the settings: " + settingNames() + ")";
    return chooseSetting(chosen, assignment.substr(0, eq), assignment.substr(eq + 1));
}

std::string shownSetting(const ChosenSettings& chosen, int index)
{
    // The typed text comes first because an unknown word is stored only as a value of neither
    // kind, from which the word cannot be recovered.
    if (!chosen.text[index].empty())
        return chosen.text[index];
    switch (index) {
#define VFI_SHOW_SETTING(type, name, meaning) \
    case settingIndex::name:                  \
        return shownValue(chosen.values.name);
        VFI_SETTINGS(VFI_SHOW_SETTING)
#undef VFI_SHOW_SETTING
    }
    return "";
}

std::vector<std::string> settingsRefusals(ChosenSettings& chosen, const SettingShown& shownAs)
{
    // Done before the rules run and repeated on each call, so a tol that follows beta keeps up
    // with later changes of beta. It takes beta's origin too, and its text is cleared so that the
    // computed number is shown.
    if (!chosen.tolGiven) {
        chosen.values.tol = tolOfBeta(chosen.values.beta);
        chosen.origin[settingIndex::tol] = chosen.origin[settingIndex::beta];
        chosen.text[settingIndex::tol].clear();
    }
    std::vector<std::string> refusals;
    const Settings& values = chosen.values;
    // The build's own settings were checked when it was built (a test fixture
    // built unchecked keeps them): a rule applies where it reads a setting
    // chosen here. A tol that follows beta is in range for every beta accepted.
    const auto chosenHere = [&](int index) { return chosen.origin[index] == SettingOrigin::runTime; };
    // A rule counts as touched when its own setting or one of the others was chosen at run time.
    // Choosing only nz brings in the rule on nk * nz, but not the one on nk and block_size.
    const auto applies = [&](int index, std::initializer_list<int> others) {
        if (index == settingIndex::tol && !chosen.tolGiven)
            return false;
        bool any = chosenHere(index);
        for (int other : others)
            any = any || chosenHere(other);
        return any;
    };
    // An empty shownAs falls back to the plain name=value form.
    const auto shown = [&](int index) {
        return shownAs ? shownAs(names[index], shownSetting(chosen, index))
                       : std::string(names[index]) + "=" + shownSetting(chosen, index);
    };
    // " (nz=4, mu=0)": the other settings the rule reads.
    const auto shownOthers = [&](std::initializer_list<int> others) {
        std::string text;
        for (int other : others) {
            text += text.empty() ? " (" : ", ";
            text += shown(other);
        }
        return others.size() == 0 ? text : text + ")";
    };
#define VFI_OTHER_INDEX(name, NAME) settingIndex::name
// A function-like macro, so that the comma appears only after the arguments are separated and does
// not split them.
#define VFI_OTHER_COMMA() ,
// The table's conditions are written on a Settings called s, which the lambda's parameter
// supplies. The rule must be a string literal, since it is joined to " is refused: " by literal
// concatenation. A rule without others gets an empty list and depends on its own setting alone.
#define VFI_CHECK_RULE(name, NAME, holds, rule, ...)                                                               \
    {                                                                                                              \
        const std::initializer_list<int> others = {VFI_FOR_OTHERS(VFI_OTHER_INDEX, VFI_OTHER_COMMA, __VA_ARGS__)}; \
        if (applies(settingIndex::name, others) && !([](const Settings& s) { return holds; })(values))             \
            refusals.push_back(shown(settingIndex::name) + " is refused: " rule + shownOthers(others));            \
    }
    // Expands to one block per rule in table order; none ends the check, so the messages follow
    // that order and a setting with several rules can be refused more than once.
    VFI_SETTINGS_RULES(VFI_CHECK_RULE)
#undef VFI_CHECK_RULE
#undef VFI_OTHER_COMMA
#undef VFI_OTHER_INDEX
    return refusals;
}
