// A chain small enough for closed forms: three capital points, two
// productivity states, P = [[1 - a, a], [b, 1 - b]], and a policy that sends
// capital to the lowest point after low productivity and to the highest after
// high. Capital then is a function of last period's productivity: the middle
// point is transient, pi(k_0, z') = q0 P(0, z'), pi(k_2, z') = q1 P(1, z') with
// q = (b, a)/(a + b), and capital's autocorrelation is P's eigenvalue 1 - a - b.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis.h"

namespace {

constexpr double a = 0.2, b = 0.3, lambda = 1 - a - b;
constexpr double q0 = b / (a + b), q1 = a / (a + b);

SolutionPair handPair()
{
    SolutionPair pair;
    pair.nk = 3;
    pair.nz = 2;
    pair.alpha = 0.35;
    pair.beta = 0.96;
    pair.delta = 0.1;
    pair.rho = 0.5;
    pair.K = {1.0, 2.0, 4.0};
    pair.Z = {0.9, 1.1};
    // The second row's last entry as the discretisation leaves it: a rounding-
    // level negative number beside a row that sums to 1 only up to rounding.
    pair.P = {1 - a, a, b, 1 - b};
    pair.policy = {0, 2, 0, 2, 0, 2};
    return pair;
}

struct Analysed {
    SolutionPair pair = handPair();
    Chain chain;
    StateQuantities q;
    RecurrentClasses classes;
    StationaryDistribution pi;
    Moments m;
    Analysed()
    {
        std::string error;
        EXPECT_TRUE(makeChain(pair, chain, error)) << error;
        q = stateQuantities(pair);
        classes = recurrentClasses(chain, 2);
        pi = stationaryDistribution(chain, classes);
        m = stationaryMoments(chain, q, pi.mass);
    }
};

TEST(HandChain, StationaryDistributionIsTheClosedForm)
{
    const Analysed x;
    EXPECT_EQ(x.classes.count, 1);
    EXPECT_EQ(x.classes.sizes.at(0), 4);
    EXPECT_EQ(x.classes.classOf[2], -1);  // the middle capital point is transient
    const double expected[6] = {q0 * (1 - a), q0 * a, 0, 0, q1 * b, q1 * (1 - b)};
    for (int s = 0; s < 6; ++s)
        EXPECT_NEAR(x.pi.mass[s], expected[s], 1e-15) << "state " << s;
    EXPECT_LE(x.pi.residualL1, 1e-15);
    ASSERT_GE(x.pi.errorBoundL1, 0) << x.pi.boundNote;
    EXPECT_LE(x.pi.errorBoundL1, 1e-13);
    // The copies from the lowest and highest states: capital index 2 after
    // high productivity, so after m steps E[i_top - i_bottom] = 2 lambda^(m-1)
    // and E[j_top - j_bottom] = lambda^m; m is the first step where their sum
    // is at most 1/2.
    int m = 1;
    while (std::pow(lambda, m - 1) * (2 + lambda) > 0.5)
        ++m;
    EXPECT_EQ(x.pi.couplingSteps, m);
    EXPECT_NEAR(x.pi.couplingProbability, std::pow(lambda, m - 1) * (2 + lambda), 1e-12);
}

TEST(HandChain, MomentsAreTheClosedForms)
{
    const Analysed x;
    const double k0 = 1.0, k2 = 4.0;
    const double meanK = q0 * k0 + q1 * k2;
    const double sdK = (k2 - k0) * std::sqrt(q0 * q1);
    EXPECT_NEAR(x.m.k.mean, meanK, 1e-14);
    EXPECT_NEAR(x.m.k.sd, sdK, 1e-14);
    EXPECT_NEAR(x.m.k.autocorrelation, lambda, 1e-13);
    // z is a two-state chain: mean, sd and autocorrelation lambda.
    EXPECT_NEAR(x.m.z.mean, q0 * 0.9 + q1 * 1.1, 1e-15);
    EXPECT_NEAR(x.m.z.sd, 0.2 * std::sqrt(q0 * q1), 1e-15);
    EXPECT_NEAR(x.m.z.autocorrelation, lambda, 1e-13);
    // Investment k' - (1 - delta) k: its mean is delta times mean capital in a
    // stationary economy.
    EXPECT_NEAR(x.m.i.mean, 0.1 * meanK, 1e-14);
    EXPECT_DOUBLE_EQ(x.m.y.correlationWithOutput, 1.0);
    // Output y = z k^alpha under pi, state by state.
    const double y = q0 * (1 - a) * 0.9 * std::pow(k0, 0.35) + q0 * a * 1.1 * std::pow(k0, 0.35) +
                     q1 * b * 0.9 * std::pow(k2, 0.35) + q1 * (1 - b) * 1.1 * std::pow(k2, 0.35);
    EXPECT_NEAR(x.m.y.mean, y, 1e-14);
}

TEST(HandChain, ImpulseResponseIsTheClosedForm)
{
    const Analysed x;
    // Up: everyone's productivity is high in period 0, so P(z_t high) =
    // q1 + q0 lambda^t and capital from period 1 follows last period's z.
    const ImpulseResponse up = impulseResponse(x.chain, x.q, x.pi.mass, x.m, Shock::up, 6);
    ASSERT_EQ(up.k.size(), 7u);
    EXPECT_NEAR(up.shiftedMass, q0, 1e-15);
    EXPECT_NEAR(up.k[0], 0, 1e-12);
    for (int t = 0; t <= 6; ++t) {
        const double high = q1 + q0 * std::pow(lambda, t);
        EXPECT_NEAR(up.z[t], 100 * ((0.9 + 0.2 * high) / x.m.z.mean - 1), 1e-11) << t;
        if (t > 0) {
            const double highBefore = q1 + q0 * std::pow(lambda, t - 1);
            EXPECT_NEAR(up.k[t], 100 * ((1 + 3 * highBefore) / x.m.k.mean - 1), 1e-11) << t;
        }
    }
    // Down mirrors it: everyone low in period 0.
    const ImpulseResponse down = impulseResponse(x.chain, x.q, x.pi.mass, x.m, Shock::down, 3);
    EXPECT_NEAR(down.shiftedMass, q1, 1e-15);
    EXPECT_NEAR(down.k[1], 100 * (1 / x.m.k.mean - 1), 1e-11);
}

TEST(HandChain, ResponseOfInvestmentWithoutDepreciationIsInLevels)
{
    // delta 0 and capital 1, 1.5, 2: investment is +1 from (k_0, high) and -1
    // from (k_2, low), states of equal mass q0 a = q1 b, so its mean is
    // zero (up to rounding) and its response is a level.
    SolutionPair pair = handPair();
    pair.delta = 0;
    pair.K = {1.0, 1.5, 2.0};
    Chain chain;
    std::string error;
    ASSERT_TRUE(makeChain(pair, chain, error)) << error;
    const StateQuantities q = stateQuantities(pair);
    const StationaryDistribution pi = stationaryDistribution(chain, recurrentClasses(chain, 2));
    const Moments m = stationaryMoments(chain, q, pi.mass);
    ASSERT_LE(std::fabs(m.i.mean), 1e-15);
    const ImpulseResponse up = impulseResponse(chain, q, pi.mass, m, Shock::up, 2);
    EXPECT_TRUE(up.inLevels.i);
    EXPECT_FALSE(up.inLevels.k || up.inLevels.y || up.inLevels.c || up.inLevels.z);
    // Period 0: everyone at high productivity, mass q0 at k_0 invests 1.
    // Period 1: everyone at k_2, low productivity with chance b disinvests 1.
    EXPECT_NEAR(up.i[0], q0, 1e-14);
    EXPECT_NEAR(up.i[1], -b, 1e-14);
    EXPECT_NEAR(up.k[1], 100 * (2 / m.k.mean - 1), 1e-11);
}

TEST(HandChain, NegativeRoundingEntriesAreClampedAndTheRowRenormalised)
{
    SolutionPair pair = handPair();
    pair.P = {1.0 + 1e-16, -1e-16, b, 1 - b};
    Chain chain;
    std::string error;
    ASSERT_TRUE(makeChain(pair, chain, error)) << error;
    EXPECT_EQ(chain.treatment.clampedEntries, 1);
    EXPECT_EQ(chain.treatment.renormalisedRows, 1);
    EXPECT_EQ(chain.P[1], 0.0);
    EXPECT_EQ(chain.P[0], 1.0);
    // Beyond rounding the matrix is refused.
    pair.P = {1.1, -0.1, b, 1 - b};
    EXPECT_FALSE(makeChain(pair, chain, error));
    EXPECT_NE(error.find("not a probability"), std::string::npos) << error;
    pair.P = {0.9, 0.05, b, 1 - b};
    EXPECT_FALSE(makeChain(pair, chain, error));
    EXPECT_NE(error.find("sums to 1 - 5.000e-02, beyond rounding"), std::string::npos) << error;
    // An excess beyond the tolerance that a fixed six decimals would show as 0.
    pair.P = {1 - a, a + 2e-9, b, 1 - b};
    EXPECT_FALSE(makeChain(pair, chain, error));
    EXPECT_NE(error.find("sums to 1 + 2.000e-09, beyond rounding"), std::string::npos) << error;
}

TEST(HandChain, SimulatedMomentsLieWithinAFewStandardErrors)
{
    const Analysed x;
    const long T = 1000000;
    const SimulatedPath path = simulate(x.chain, 0, T, 20261224);
    const Moments s = sampleMoments(x.chain, x.q, path);
    // k and z are AR(1)-like with autocorrelation lambda: the sample mean's
    // standard error is sd sqrt((1 + lambda) / (1 - lambda) / T), the sample
    // autocorrelation's about sqrt((1 - lambda^2) / T) (Bartlett).
    const double inflation = std::sqrt((1 + lambda) / (1 - lambda) / T);
    EXPECT_NEAR(s.k.mean, x.m.k.mean, 4 * x.m.k.sd * inflation);
    EXPECT_NEAR(s.z.mean, x.m.z.mean, 4 * x.m.z.sd * inflation);
    EXPECT_NEAR(s.k.autocorrelation, lambda, 4 * std::sqrt((1 - lambda * lambda) / T));
    EXPECT_NEAR(s.z.autocorrelation, lambda, 4 * std::sqrt((1 - lambda * lambda) / T));
    EXPECT_NEAR(s.k.sd, x.m.k.sd, 0.01 * x.m.k.sd);
    EXPECT_NEAR(s.y.mean, x.m.y.mean, 4 * x.m.y.sd * inflation);
    EXPECT_NEAR(s.c.mean, x.m.c.mean, 4 * x.m.c.sd * inflation * 2);
}

TEST(HandChain, TheSameSeedGivesTheSamePathOnEveryBuild)
{
    const Analysed x;
    // The generator's output is fixed by the C++ standard (its 10000th from
    // the default seed is 9981545732273789042); the uniform takes its top 53
    // bits and the draw is the first z' whose cumulative sum exceeds it.
    std::mt19937_64 reference;
    reference.discard(9999);
    EXPECT_EQ(reference(), 9981545732273789042ULL);
    EXPECT_EQ(uniformFrom64(0), 0.0);
    EXPECT_EQ(uniformFrom64(~0ULL), 1.0 - 0x1.0p-53);
    const SimulatedPath path = simulate(x.chain, 0, 40, 7);
    std::mt19937_64 generator(7);
    int z = 0;
    for (int t = 0; t < 40; ++t) {
        EXPECT_EQ(path.zIndex[t], z) << t;
        EXPECT_EQ(path.kIndex[t], t == 0 ? 0 : (path.zIndex[t - 1] == 0 ? 0 : 2)) << t;
        const double u = uniformFrom64(generator());
        z = u < x.chain.P[z * 2] ? 0 : 1;
    }
    const SimulatedPath again = simulate(x.chain, 0, 40, 7);
    EXPECT_EQ(again.zIndex, path.zIndex);
}

// A slow-mixing chain: three productivity states, each moving to a neighbour
// with probability eps, and every state sent to the lowest capital point. Near
// eps = 3.109e-4 the contraction certificate of 32 passes holds with a rate
// just below 1, and the steps m it needs run to billions: past what an int
// holds (where they wrapped to a negative or an understated count), and at
// the last eps beyond what a double states exactly.
Chain slowChain(double eps)
{
    SolutionPair pair;
    pair.nk = 2;
    pair.nz = 3;
    pair.K = {1.0, 2.0};
    pair.Z = {0.9, 1.0, 1.1};
    pair.P = {1 - eps, eps, 0, eps, 1 - 2 * eps, eps, 0, eps, 1 - eps};
    pair.policy = {0, 0, 0, 0, 0, 0};
    Chain chain;
    std::string error;
    EXPECT_TRUE(makeChain(pair, chain, error)) << error;
    return chain;
}

TEST(SlowChain, TheCouplingBoundStatesStepCountsBeyondAnInt)
{
    const double residual = 1e-20;
    // eps, and the least m its certificate needs: between 2^31 and 2^32 (an
    // int made it negative), beyond 2^32 (an int wrapped it to 1.25e9).
    const std::pair<double, long long> cases[] = {{0.000310901, 1LL << 31}, {0.0003109005, 1LL << 32}};
    for (const auto& [eps, leastSteps] : cases) {
        const Chain chain = slowChain(eps);
        StationaryDistribution d;
        d.residualL1 = residual;
        couplingBound(chain, d, 1.0, 32);
        ASSERT_GE(d.errorBoundL1, 0) << eps << ": " << d.boundNote;
        EXPECT_GT(d.couplingSteps, leastSteps) << eps;
        EXPECT_LT(d.couplingSteps, 2 * leastSteps) << eps;
        EXPECT_GT(d.couplingRate, 0) << eps;
        EXPECT_EQ(d.errorBoundL1, static_cast<double>(d.couplingSteps) * residual / (1 - d.couplingProbability));
        // Asked for a bound below the one the certificate gives, none is
        // stated, and the reason is.
        StationaryDistribution tight;
        tight.residualL1 = residual;
        couplingBound(chain, tight, 0.5 * d.errorBoundL1, 32);
        EXPECT_LT(tight.errorBoundL1, 0) << eps;
        EXPECT_NE(tight.boundNote.find("not shown to meet within 32 steps"), std::string::npos) << tight.boundNote;
    }
}

TEST(SlowChain, ACertificateNeedingMoreStepsThanADoubleStatesGivesNoBoundAndSaysWhy)
{
    StationaryDistribution d;
    d.residualL1 = 1e-20;
    couplingBound(slowChain(0.00031089949990220633), d, 1.0, 32);
    EXPECT_LT(d.errorBoundL1, 0) << "m " << d.couplingSteps;
    EXPECT_NE(d.boundNote.find("not shown to meet within 32 steps, and the contraction shown would need m = "),
              std::string::npos)
        << d.boundNote;
    EXPECT_NE(d.boundNote.find("beyond the 2^53 a bound states"), std::string::npos) << d.boundNote;
    // Nor is a residual that is not a number silently no bound.
    StationaryDistribution nan;
    nan.residualL1 = NAN;
    couplingBound(slowChain(0.001), nan, 1.0);
    EXPECT_FALSE(nan.errorBoundL1 >= 0);
    EXPECT_EQ(nan.boundNote, "the distribution's residual is not a finite number");
}

}  // namespace
