#pragma once
// Value of choosing capital index m at productivity index j, for the device
// maximisers: utility of the consumption left plus the discounted expected
// continuation value, with the expectation recomputed, never stored. Each
// takes one state (int indices, double values) or a group of lanes
// (lanes.cuh), with the same operations in every lane.
#include "deviceCode.h"
#include "deviceTraits.cuh"
#include "divideBy.cuh"

namespace gpu {

// Expected continuation value: fused multiply-adds from 0 in the order of
// next period's productivity index.
template <class Index>
VFI_DEVICE_FN auto expectation(Index m, Index j, int nz, const double* P, const double* V0)
{
    decltype(gatherLanes(V0, m)) E{};
    for (int c = 0; c < nz; ++c)
        E = laneFma(gatherLanes(V0, m * nz + c), gatherLanes(P, j * nz + c), E);
    return E;
}

// The utility of consumption c, pow(c, 1 - eta) / (1 - eta). What depends
// on eta alone is formed once, where a maximiser starts, not per candidate.
struct Utility {
    double exponent;  // 1 - eta
    Divisor divisor;  // 1 - eta as well
};

VFI_DEVICE_FN Utility utility(double eta)
{
    const double exponent = 1.0 - eta;
    return Utility{exponent, divisor(exponent)};
}

template <class Value>
VFI_DEVICE_FN Value utilityOf(Value c, const Utility& u)
{
    return divideBy(lanePow(c, u.exponent), u.divisor);
}

// The utility at eta exactly 1: log c, the limit of pow(c, 1 - eta) / (1 - eta)
// up to a constant that changes no choice. A maximiser picks it once, where
// it starts, and runs its loop compiled for it.
struct LogUtility {};

VFI_DEVICE_FN bool isLogUtility(double eta) { return eta == 1.0; }

template <class Value>
VFI_DEVICE_FN Value utilityOf(Value c, const LogUtility&)
{
    return laneLog(c);
}

// The utility at eta = 2, for backends that specialise it
// (specialisesReciprocalUtility), where pow(c, -1) is the one
// division 1/c and dividing by 1 - eta = -1 is multiplying by its exact
// reciprocal: the same operations as Utility's, without the tests of the
// exponent and the divisor, for a maximiser's loop compiled for it.
struct ReciprocalUtility {
    double reciprocal;  // 1 / (1 - eta) = -1
};

VFI_DEVICE_FN bool isReciprocal(const Utility& u) { return u.exponent == -1.0; }

template <class Value>
VFI_DEVICE_FN Value utilityOf(Value c, const ReciprocalUtility& u)
{
    return (1.0 / c) * u.reciprocal;
}

// f(u) with the utility of eta, picked once where a maximiser starts so
// that its loop is compiled for it: LogUtility at eta exactly 1, else Utility.
template <class F>
VFI_DEVICE_FN void withUtility(double eta, const F& f)
{
    if (isLogUtility(eta))
        f(LogUtility{});
    else
        f(utility(eta));
}

// The same, with ReciprocalUtility at eta = 2 where the backend specialises it.
template <class F>
VFI_DEVICE_FN void withSpecialisedUtility(double eta, const F& f)
{
    if (isLogUtility(eta)) {
        f(LogUtility{});
        return;
    }
    const Utility u = utility(eta);
    if constexpr (specialisesReciprocalUtility) {
        if (isReciprocal(u)) {
            f(ReciprocalUtility{u.divisor.reciprocal});
            return;
        }
    }
    f(u);
}

// beta*E is fused into the sum with the utility.
template <class Value, class U>
VFI_DEVICE_FN Value choiceValue(Value w, Value k, Value E, double beta, const U& u)
{
    return laneFma(beta, E, utilityOf(w - k, u));
}

// The values of the neighbouring candidates m and m + 1 of one state, with
// their expectations Elo and Ehi. Where the backend takes values side by
// side the two go through the utility as one pair, so that one vector
// division or pow serves both; element by element it is the same arithmetic
// as choiceValue's. Pair is the backend's pair (a parameter, so that a
// backend without one never compiles that branch).
template <class U, class Pair = ValuePair>
VFI_DEVICE_FN void neighbourValues(double w, int m, double Elo, double Ehi, double beta, const U& u, const double* K,
                                   double& vlo, double& vhi)
{
    if constexpr (valuesSideBySide) {
        const Pair k{K[m], K[m + 1]};
        const Pair v = choiceValue(Pair{w, w}, k, Pair{Elo, Ehi}, beta, u);
        vlo = v[0];
        vhi = v[1];
    } else {
        vlo = choiceValue(w, K[m], Elo, beta, u);
        vhi = choiceValue(w, K[m + 1], Ehi, beta, u);
    }
}

// The neighbours' values of `together` states at once (state g at w[g],
// its candidates m[g] and m[g] + 1). Where the backend takes values side by
// side two states' four values go through the utility as one vector.
template <int together, class U, class Quad = ValueQuad>
VFI_DEVICE_FN void neighbourValues(const double (&w)[together], const int (&m)[together], const double (&Elo)[together],
                                   const double (&Ehi)[together], double beta, const U& u, const double* K,
                                   double (&vlo)[together], double (&vhi)[together])
{
    if constexpr (valuesSideBySide && together == 2) {
        const Quad k{K[m[0]], K[m[0] + 1], K[m[1]], K[m[1] + 1]};
        const Quad v = choiceValue(Quad{w[0], w[0], w[1], w[1]}, k, Quad{Elo[0], Ehi[0], Elo[1], Ehi[1]}, beta, u);
        vlo[0] = v[0];
        vhi[0] = v[1];
        vlo[1] = v[2];
        vhi[1] = v[3];
        return;
    }
    for (int g = 0; g < together; ++g)
        neighbourValues(w[g], m[g], Elo[g], Ehi[g], beta, u, K, vlo[g], vhi[g]);
}

}  // namespace gpu
