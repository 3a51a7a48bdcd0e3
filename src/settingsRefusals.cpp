// The settings' rules checked at run time. Each condition and reason is the
// one src/globalvars.cpp asserts when building; the host tests compare the
// messages with configuring's.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "settingsRefusals.h"
#include "settingsRules.h"
#include "tauchenWidth.h"

namespace {

// Without a precision argument std::to_chars writes the fewest digits that read back as the same
// double, so 0.1 prints as 0.1. The longest such text is 24 characters, which fits the buffer.
std::string shortest(double x)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string shortest(int x) { return std::to_string(x); }

// Nearer than this to 1, utility's constant term 1/(1 - eta) leaves fewer
// than about six significant digits to its dependence on consumption.
constexpr double etaDistanceFromOne = 1e-10;

}  // namespace

// Collects failures instead of stopping at the first, so one bad value can give several messages:
// block_size = 0 is refused itself and makes nk refused too. Conditions are negations of what must
// hold because comparisons with NaN are false: a NaN beta fails beta > 0.0 and is refused, where a
// test for beta <= 0.0 would let it through.
std::vector<std::string> settingsRefusals(const SettingsValues& s, const SettingShown& shown)
{
    std::vector<std::string> refusals;
    const auto refuse = [&](const char* name, const std::string& value, const std::string& reason) {
        refusals.push_back(shown(name, value) + " is refused: " + reason);
    };
    // Infinity would pass the distance test, hence the separate test for finiteness. With eta =
    // 1.00000000001 the distance is about 1e-11, so eta is refused.
    if (!(std::isfinite(s.eta) && (s.eta - 1.0 >= etaDistanceFromOne || 1.0 - s.eta >= etaDistanceFromOne)))
        refuse("eta", shortest(s.eta),
               "eta must be finite and differ from 1 by at least 1e-10 (utility divides by 1 - eta)");
    if (!(s.beta > 0.0 && s.beta < 1.0))
        refuse("beta", shortest(s.beta),
               "beta must lie strictly between 0 and 1 (with beta >= 1 the values have no finite limit)");
    if (!(s.alpha > 0.0 && s.alpha < 1.0))
        refuse("alpha", shortest(s.alpha),
               "alpha must lie strictly between 0 and 1 (the steady state raises to the power 1/(alpha - 1))");
    if (!(s.delta >= 0.0 && s.delta <= 1.0))
        refuse("delta", shortest(s.delta), "delta must lie between 0 and 1");
    if (!std::isfinite(s.mu))
        refuse("mu", shortest(s.mu), "mu must be finite");
    if (!(std::isfinite(s.rho) && 1.0 - s.rho * s.rho > 0.0))
        refuse("rho", shortest(s.rho), "rho must lie strictly between -1 and 1, and 1 - rho*rho be positive");
    if (!(std::isfinite(s.sigma) && s.sigma >= std::numeric_limits<double>::min()))
        refuse("sigma", shortest(s.sigma), "sigma must be positive and finite, at least 2.2250738585072014e-308");
    // The grid tests divide by 1 - rho and by nz - 1, so they wait until mu, rho, sigma and the
    // lower bound of nz hold. A value that breaks one of those is reported by its own rule alone.
    const bool productivityRulesApply = s.nz >= 2 && std::isfinite(s.mu) && std::isfinite(s.rho) &&
                                        1.0 - s.rho * s.rho > 0.0 && std::isfinite(s.sigma) &&
                                        s.sigma >= std::numeric_limits<double>::min();
    // Filed under sigma, although mu and rho take part, so their values join the reason. With mu =
    // 80 and rho = 0.9 the centre mu/(1 - rho) is about 800, past 700, and no sigma passes.
    if (productivityRulesApply && !productivityGridFinite(s.mu, s.rho, s.sigma, tauchenWidth))
        refuse("sigma", shortest(s.sigma),
               std::string(VFI_PRODUCTIVITY_RANGE_RULE) + " (" + shown("mu", shortest(s.mu)) + ", " +
                   shown("rho", shortest(s.rho)) + ")");
    if (productivityRulesApply && !productivityGridDistinct(s.mu, s.rho, s.sigma, s.nz, tauchenWidth))
        refuse("sigma", shortest(s.sigma),
               std::string(VFI_PRODUCTIVITY_SPACING_RULE) + " (" + shown("mu", shortest(s.mu)) + ", " +
                   shown("rho", shortest(s.rho)) + ", " + shown("nz", shortest(s.nz)) + ")");
    if (!(s.block_size >= 1))
        refuse("block_size", shortest(s.block_size), "block_size must be at least 1");
    // block_size is tested again before the remainder because nk % 0 is undefined. nk = 2050 with
    // block_size = 4 leaves 2 and is refused.
    if (!(s.nk >= 2 && s.block_size >= 1 && s.nk % s.block_size == 0))
        refuse("nk", shortest(s.nk),
               "nk must be at least 2 and a positive multiple of block_size (" +
                   shown("block_size", shortest(s.block_size)) + ")");
    if (!(s.nz >= 2 && s.nz <= 1024))
        refuse("nz", shortest(s.nz),
               "nz must be at least 2 (the productivity grid's spacing divides by nz - 1) and at most 1024, the "
               "device's threads per block");
    // Widened before multiplying, since 65536 * 65536 overflows an int. With nz = 4, block_size
    // 256 gives 1024 and passes; 257 gives 1028 and is refused.
    if (!(static_cast<long long>(s.block_size) * s.nz <= 1024))
        refuse("block_size", shortest(s.block_size),
               "block_size * nz (" + shown("nz", shortest(s.nz)) +
                   ") must be at most 1024, the device's threads per block");
    // Widened for the same reason: nk = 536870912 with nz = 4 gives 2147483648, one past the
    // largest int.
    if (!(static_cast<long long>(s.nk) * s.nz <= std::numeric_limits<int>::max()))
        refuse("nk", shortest(s.nk),
               "nk * nz (" + shown("nz", shortest(s.nz)) + ") must be at most 2147483647, the largest int index");
    if (!(std::isfinite(s.tol) && s.tol > 0.0 && s.tol < 1.0))
        refuse("tol", shortest(s.tol), "tol must be positive and below 1");
    if (!(s.maxtype == 'g' || s.maxtype == 'b'))
        refuse("maxtype", std::string(1, s.maxtype), "maxtype must be g or b");
    if (!bisectionApplies(s.eta, s.maxtype))
        refuse("eta", shortest(s.eta),
               std::string(VFI_BISECTION_RULE) + " (" + shown("maxtype", std::string(1, s.maxtype)) + ")");
    if (!(s.howard >= 1))
        refuse("howard", shortest(s.howard), "howard must be at least 1");
    if (!(s.maxsteps >= 1))
        refuse("maxsteps", shortest(s.maxsteps), "maxsteps must be at least 1");
    // std::strcmp needs a non-null pointer, so a null device_search is replaced before the
    // comparison.
    const char* search = s.device_search != nullptr ? s.device_search : "";
    if (!(std::strcmp(search, "full") == 0 || std::strcmp(search, "warm") == 0))
        refuse("device_search", search, "device_search must be full or warm");
    return refusals;
}
