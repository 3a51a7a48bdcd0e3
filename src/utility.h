#pragma once
// Utility of consumption c: c^(1 - eta)/(1 - eta), and log c at eta exactly
// 1, its limit up to a constant that changes no choice. A solver picks the
// form once from eta (withUtility) and runs its loops compiled for it, so
// that no other eta pays a test per candidate. Every operation is rounded
// on its own; pow and log are the system math library's.
#include <cmath>

struct PowerUtility {
    double eta;
    double operator()(double c) const
    {
        const double p = std::pow(c, 1.0 - eta);
        return p / (1.0 - eta);
    }
};

struct LogUtility {
    double operator()(double c) const { return std::log(c); }
};

// The one eta whose utility is the logarithm.
constexpr bool isLogUtility(double eta) { return eta == 1.0; }

// f(u) with u the utility at eta.
template <class F>
void withUtility(double eta, F&& f)
{
    if (isLogUtility(eta))
        f(LogUtility{});
    else
        f(PowerUtility{eta});
}
