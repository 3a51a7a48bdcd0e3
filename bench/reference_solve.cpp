// The reference solve of referenceSolve.h on its own, for the scaling study
// (bench/scaling): at the build's settings, each --set NAME=VALUE changing
// one as vfi-solution's does. It prints one line of JSON: the steps, the
// solve's wall seconds, whether it converged, the largest Euler-equation
// error of its policy, and the settings it ran with. Exit status 2 for
// arguments or settings it refuses, with the message on standard error.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "referenceSolve.h"
#include "settingsText.h"
#include "solution.h"
#include "wallClock.h"

namespace {

int refuse(const std::string& why)
{
    std::fprintf(stderr, "bench_reference_solve: %s\n", why.c_str());
    return 2;
}

// A setting's value in JSON: the words quoted, the numbers as they are shown.
std::string jsonValue(const ChosenSettings& chosen, int index)
{
    const std::string shown = shownSetting(chosen, index);
    const std::string_view name = settingName(index);
    const bool word = name == "maxtype" || name == "device_search" || name == "shock_discretisation";
    return word ? "\"" + shown + "\"" : shown;
}

}  // namespace

int main(int argc, char** argv)
{
    ChosenSettings chosen = chosenFromBuild(buildSettings, buildTolGiven);
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        if (arg != "--set" || a + 1 == argc)
            return refuse("usage: bench_reference_solve [--set NAME=VALUE]...");
        if (const std::string why = chooseAssignment(chosen, argv[++a]); !why.empty())
            return refuse(why);
    }
    if (const std::vector<std::string> refusals = settingsRefusals(chosen); !refusals.empty())
        return refuse(refusals.front());

    const Settings& s = chosen.values;
    const int n = s.nk * s.nz;
    std::vector<double> V(n), G(n), K(s.nk), Z(s.nz), P(static_cast<std::size_t>(s.nz) * s.nz);
    const WallClock::time_point start = WallClock::now();
    const SolveResult result = referenceSolve(s, V.data(), G.data());
    const double seconds = secondsSince(start);
    // The grids the solve ran on, formed again by the same routines.
    productivityProcess(s, Z.data(), P.data());
    kGrid(s, Z.data(), K.data());
    const EulerErrors euler = eulerErrors(s, K.data(), Z.data(), P.data(), G.data());

    std::string settings;
    for (int i = 0; i < settingIndex::count; ++i)
        settings += std::string(i == 0 ? "" : ", ") + "\"" + settingName(i) + "\": " + jsonValue(chosen, i);
    char eulerText[32] = "null";
    if (euler.defined)
        std::snprintf(eulerText, sizeof eulerText, "%.17g", euler.maxLog10);
    std::printf("{\"steps\": %d, \"seconds\": %.9g, \"converged\": %s, \"euler_max_log10\": %s, \"settings\": {%s}}\n",
                result.steps, seconds, result.converged ? "true" : "false", eulerText, settings.c_str());
    return 0;
}
