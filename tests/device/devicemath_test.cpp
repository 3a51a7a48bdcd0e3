// The device layer's math library against MPFR (200-bit results), against
// the system's pow, exp and log on special values, and against itself: the
// vector forms lane by lane against the scalar form, and the processor's
// fused multiply-add against the default one.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "deviceCode.h"
#include "divideBy.cuh"

namespace {

// Measures gpu::pow, exp and log in two ways: by distance from a 200-bit MPFR result, and bit for
// bit against a reference that must agree exactly. Accuracy tests load one input into an Exact,
// call the function under test on the same input and pass what it returned to ulpsFrom, which
// reads the result left by the latest pow, exp or log call, so the two calls must stay paired.
// Bitwise tests go through sameDouble, with the correctly rounded value, the system library, the
// scalar form or plain division as reference. Random inputs come from fixed seeds, so a failure
// repeats with the same standard library.
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double minSubnormal = std::numeric_limits<double>::denorm_min();

// Error bounds stated in devicemath.h.
constexpr double kernelRangeBound = 0.52;
// A correctly rounded result is at most 0.5 ulp off, so these bounds leave 0.02, 0.1 and 0.01 ulp
// for the error made before the final rounding.
constexpr double wideBound = 0.6;
constexpr double expLogBound = 0.51;

// Comparing bits rather than values tells 0.0 from -0.0, which == would call equal. NaNs match
// whatever their sign and payload, since those carry no result.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Exact values at 200 bits and distances from them in units in the last
// place of the exact value (2^-1074 in the subnormal range).
class Exact {
public:
    // The variadic list must end in a null of type mpfr_ptr; that is how MPFR finds the last
    // variable, here and in the matching clear.
    Exact() { mpfr_inits2(200, x_, y_, r_, d_, static_cast<mpfr_ptr>(nullptr)); }
    ~Exact() { mpfr_clears(x_, y_, r_, d_, static_cast<mpfr_ptr>(nullptr)); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    // Every double fits in 200 bits, so setting the operands is exact and the only rounding is
    // that of mpfr_pow itself. The result stays in r_ until the next pow, exp or log.
    void pow(double x, double y)
    {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_set_d(y_, y, MPFR_RNDN);
        mpfr_pow(r_, x_, y_, MPFR_RNDN);
    }
    void exp(double x)
    {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_exp(r_, x_, MPFR_RNDN);
    }
    void log(double x)
    {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_log(r_, x_, MPFR_RNDN);
    }
    // Rounds to the nearest double, with overflow to infinity and gradual underflow, so it is what
    // a correctly rounded function would return.
    double rounded() const { return mpfr_get_d(r_, MPFR_RNDN); }
    // True when the stored result is itself a double. NaN and infinity are excluded first, before
    // the comparison.
    bool representable() const { return mpfr_number_p(r_) && mpfr_cmp_d(r_, rounded()) == 0; }
    // |got - exact| in ulps; a result beyond the largest double counts as infinite.
    double ulpsFrom(double got)
    {
        // These cases have no usable ulp: an infinite result scores 0 only if the exact one also
        // rounds to infinity, and an exact zero is matched only by a zero. Zero must leave here
        // because it has no exponent for mpfr_get_exp below.
        if (std::isinf(got) || mpfr_zero_p(r_))
            return std::isinf(got) && std::isinf(rounded()) ? 0.0 : (got == 0.0 && mpfr_zero_p(r_) ? 0.0 : inf);
        mpfr_set_d(d_, got, MPFR_RNDN);
        mpfr_sub(d_, d_, r_, MPFR_RNDN);
        mpfr_abs(d_, d_, MPFR_RNDN);
        // MPFR's exponent e puts the value in [2^(e-1), 2^e), where doubles are 2^(e-53) apart:
        // for 1.5, e is 1 and the spacing 2^-52. For 2^-1060, e is -1059 and the formula would
        // give 2^-1112, so the floor of -1074 restores the subnormal spacing.
        const long exponent = std::max(mpfr_get_exp(r_) - 53, -1074L);
        // Scaling by a power of two only moves the exponent, so the division adds no error to the
        // distance.
        mpfr_div_2si(d_, d_, exponent, MPFR_RNDN);
        return mpfr_get_d(d_, MPFR_RNDN);
    }

private:
    mpfr_t x_, y_, r_, d_;
};

// Bases spread evenly in log between lo and hi.
std::vector<double> logUniform(double lo, double hi, int count, unsigned seed)
{
    // The range is drawn in log x, so each decade gets about the same share of points; lo must be
    // positive.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    std::vector<double> xs(count);
    for (double& x : xs)
        x = std::exp(u(rng));
    return xs;
}

double worstPowError(const std::vector<double>& xs, double y, Exact& exact)
{
    double worst = 0.0;
    for (double x : xs) {
        exact.pow(x, y);
        const double e = exact.ulpsFrom(gpu::pow(x, y));
        if (!(e <= worst))
            worst = e;
    }
    return worst;
}

TEST(DevicePow, GeneralPathWithinItsBoundOnTheKernelsRange)
{
    Exact exact;
    // Utility exponents 1 - eta, eta in [0.5, 10], capital shares and the grid's
    // steady-state exponent 1/(alpha - 1); bases from consumption levels to capital.
    std::vector<double> ys = {0.35, 0.3, -0.5, -2.0, -4.0, 1.0 / (0.35 - 1.0), -1.5, 0.25, 3.0};
    // The step 0.375 is exact in binary, so eta runs 0.5, 0.875, ... 9.875 without drift. It
    // passes over 1, where the exponent would be 0 and the power trivially 1.
    for (double eta = 0.5; eta <= 10.0; eta += 0.375)
        ys.push_back(1.0 - eta);
    const std::vector<double> xs = logUniform(1e-6, 1e4, 8000, 7);
    double worst = 0.0;
    for (double y : ys) {
        // One worst error per exponent, so a failure names the exponent that broke the bound,
        // while the overall worst goes into the test report.
        const double e = worstPowError(xs, y, exact);
        EXPECT_LT(e, kernelRangeBound) << "y " << y;
        worst = std::max(worst, e);
    }
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(DevicePow, GeneralPathWithinItsBoundAcrossTheRange)
{
    // Random positive bases over all binades and exponents with |y log x| up to 745.
    Exact exact;
    std::mt19937_64 rng(11);
    // These are the bit patterns of all positive finite doubles, from the smallest subnormal to
    // the largest. Drawing patterns evenly gives every normal binade the same weight.
    std::uniform_int_distribution<std::uint64_t> bits(0x0000000000000001ULL, 0x7fefffffffffffffULL);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    double worst = 0.0;
    for (int n = 0; n < 100000; ++n) {
        const double x = std::bit_cast<double>(bits(rng));
        const double scale = std::fabs(std::log(x));
        // Dividing by |log x| makes |y log x| at most 745 whatever the base: for x = 2^100, log x
        // is about 69.3, and a fraction of 0.5 gives y near 5.4 and a power of about e^372.5. Even
        // draws can overflow (beyond about 709.8) or go subnormal; odd draws, limited to 40, stay
        // in the normal range.
        const double y = fraction(rng) * (n % 2 == 0 ? 745.0 : 40.0) / scale;
        exact.pow(x, y);
        const double e = exact.ulpsFrom(gpu::pow(x, y));
        ASSERT_LT(e, wideBound) << "x " << x << " y " << y;
        worst = std::max(worst, e);
    }
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(DevicePow, HardInputsWithinTheBound)
{
    struct Case {
        double x, y;
    };
    // The first pairs put a base next to 1 under a huge exponent: (1 + 2^-52)^(2^60) is about
    // e^256, so a tiny error in the logarithm would be magnified enormously. Others sit at the
    // edges of the range: 2^(1024 - 2^-43) is just below overflow, and 2^-1074.4 is about 0.76 of
    // the smallest subnormal and must round up to it. The negative bases have odd integer
    // exponents, so their results are negative.
    std::vector<Case> cases = {
        {1.0 + 0x1p-52, 0x1p60},
        {1.0 - 0x1p-53, -0x1p62},
        {1.0 + 0x1p-30, 7e11},
        {1.0 - 0x1p-20, 3.3e8},
        {0x1.fffffffffffffp1023, 0.5 + 0x1p-40},
        {0x1p-1022, 0.7},
        {minSubnormal, 0.3},
        {3 * minSubnormal, -0.001},
        {0x1.8p-1050, 0.999},
        {2.0, 1023.9999},
        {2.0, 1024.0 - 0x1p-43},
        {2.0, -1074.4},
        {2.0, -1022.5},
        {0.5, 1074.75},
        {10.0, 308.2547},
        {10.0, -323.5},
        {0x1.6a09e667f3bcdp0, 1e3},
        {1e-300, -1.02},
        {1.0000001, 7e9},
        {0.9999999, 7e9},
        {1e4, -0.5},
        {1e-6, 0.35},
        {-2.5, 3.0},
        {-0.75, -11.0},
    };
    // Both ends of every reduction interval of the logarithm.
    for (std::uint64_t i = 0; i <= 128; ++i) {
        // Adding i << 45 moves up by 1/128 of a binade, so 129 edges bound 128 intervals from
        // about 0.7057 to twice that. Each edge is tried with the doubles just below and above it,
        // to catch a wrong choice of interval.
        const std::uint64_t edge = 0x3fe6955500000000ULL + (i << 45);
        for (std::uint64_t b : {edge - 1, edge, edge + 1})
            for (double y : {0.35, -0.5, 123.4567})
                cases.push_back({std::bit_cast<double>(b), y});
    }
    // Bases near 1 with the largest exponents that stay in range: there the
    // logarithm's absolute error is multiplied most.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> nearOne(-0.03, 0.03);
    for (int n = 0; n < 2000; ++n) {
        // The exponent is then solved from y log x = target: for x = 1.01, log x is about 0.00995
        // and y is about 70350 for 700. The target 700 stays below overflow, and -740 lands among
        // the subnormals.
        const double x = 1.0 + nearOne(rng);
        for (double target : {700.0, -740.0})
            cases.push_back({x, target / std::log(x)});
    }
    Exact exact;
    double worst = 0.0;
    for (const Case& c : cases) {
        exact.pow(c.x, c.y);
        const double e = exact.ulpsFrom(gpu::pow(c.x, c.y));
        EXPECT_LT(e, wideBound) << "x " << c.x << " y " << c.y;
        worst = std::max(worst, e);
    }
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(DevicePow, OneOperationExponentsAreCorrectlyRounded)
{
    std::vector<double> xs = logUniform(1e-300, 1e300, 20000, 3);
    for (double x : {minSubnormal, 0x1.fffffffffffffp-1023, 0x1p-1022, 0x1.fffffffffffffp1023, 1.0, 3.0})
        xs.push_back(x);
    // The count is fixed before the loop appends to xs, so only the original positive values are
    // negated.
    const std::size_t positives = xs.size();
    for (std::size_t n = 0; n < positives; ++n)
        xs.push_back(-xs[n]);
    Exact exact;
    // These powers are a reciprocal, a square root, the base itself and a square, each a single
    // correctly rounded operation, so equality is required rather than a bound. Squares that
    // overflow or underflow are included, as rounded() gives infinity or zero there too.
    for (double y : {-1.0, 0.5, 1.0, 2.0}) {
        for (double x : xs) {
            if (y == 0.5 && x < 0)
                continue;  // NaN: among the special values
            exact.pow(x, y);
            ASSERT_TRUE(sameDouble(gpu::pow(x, y), exact.rounded())) << "x " << x << " y " << y;
        }
    }
}

TEST(DevicePow, SpecialValuesAsTheSystemPow)
{
    // Every result here is special or exactly representable, so any pow within
    // half an ulp or so gives it exactly.
    const std::vector<double> xs = {0.0,  -0.0, minSubnormal, -minSubnormal, 0x1p-1060, 1.0, -1.0, 0.5,
                                    -0.5, 2.0,  -2.0,         4.0,           -4.0,      inf, -inf, nan};
    // The exponents mix odd, even and fractional values, because parity sets the sign for a
    // negative base or -0.0: pow(-0.0, -3) is -inf but pow(-0.0, -2) is +inf. From 2^53 upwards
    // every double is an even integer.
    const std::vector<double> ys = {0.0,    -0.0,    0.5,        -0.5,   1.0,     -1.0,    2.0,    -2.0,  3.0,
                                    -3.0,   2.5,     -2.5,       0.35,   inf,     -inf,    nan,    1e300, -1e300,
                                    0x1p53, -0x1p53, 0x1p53 + 2, 1023.0, -1074.0, -1075.0, 1024.0, 0.25,  0x1p-80};
    Exact exact;
    for (double x : xs) {
        for (double y : ys) {
            const double expected = std::pow(x, y);
            exact.pow(x, y);
            // For example 4^-2.5 is exactly 1/32 and is compared, while 2^0.35 is irrational and
            // skipped, since two good libraries may round it differently.
            if (!(std::isnan(expected) || std::isinf(expected) || expected == 0.0 || exact.representable()))
                continue;  // a rounded power: covered by the accuracy tests
            EXPECT_TRUE(sameDouble(gpu::pow(x, y), expected))
                << "pow(" << x << ", " << y << ") = " << gpu::pow(x, y) << ", system " << expected;
        }
    }
}

TEST(DeviceExpLog, WithinTheirBoundAndSpecialValuesAsTheSystem)
{
    Exact exact;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> arguments(-745.0, 709.7);
    std::uniform_int_distribution<std::uint64_t> bits(1, 0x7fefffffffffffffULL);
    double worstExp = 0.0;
    double worstLog = 0.0;
    for (int n = 0; n < 60000; ++n) {
        // One argument in four covers the whole range in which exp is finite and nonzero; the rest
        // lie within 0.745 of zero.
        const double a = n % 4 == 0 ? arguments(rng) : arguments(rng) * 1e-3;
        exact.exp(a);
        worstExp = std::max(worstExp, exact.ulpsFrom(gpu::exp(a)));
        // Odd draws fall within 0.00075 of 1, where the logarithm is close to zero and a small
        // absolute error becomes a large relative one.
        const double x = n % 2 == 0 ? std::bit_cast<double>(bits(rng)) : 1.0 + arguments(rng) * 1e-6;
        exact.log(x);
        worstLog = std::max(worstLog, exact.ulpsFrom(gpu::log(x)));
    }
    EXPECT_LT(worstExp, expLogBound);
    EXPECT_LT(worstLog, expLogBound);
    RecordProperty("worst_exp_ulps", std::to_string(worstExp));
    RecordProperty("worst_log_ulps", std::to_string(worstLog));

    // 709.8 lies just above the overflow threshold and -745.2 just below the point where the
    // result rounds to zero.
    for (double a : {0.0, -0.0, inf, -inf, nan, 709.8, 800.0, -745.2, -746.0, -1e5, 1e5})
        EXPECT_TRUE(sameDouble(gpu::exp(a), std::exp(a))) << "exp(" << a << ")";
    // log 2 and log 0.5 are ordinary rounded values, so for these two the last bit must agree with
    // the system as well.
    for (double x : {0.0, -0.0, 1.0, inf, -inf, nan, -1.0, -minSubnormal, 2.0, 0.5})
        EXPECT_TRUE(sameDouble(gpu::log(x), std::log(x))) << "log(" << x << ")";
}

// Log utility's argument: consumption, over the kernels' range of bases.
TEST(DeviceExpLog, LogWithinItsBoundOnTheKernelsRange)
{
    Exact exact;
    double worst = 0.0;
    for (double x : logUniform(1e-6, 1e4, 100000, 17)) {
        exact.log(x);
        worst = std::max(worst, exact.ulpsFrom(gpu::log(x)));
    }
    EXPECT_LT(worst, expLogBound);
    RecordProperty("worst_log_ulps", std::to_string(worst));
}

// Inputs that mix the direct path with every per-lane case.
std::vector<double> mixedBases()
{
    std::vector<double> xs = logUniform(1e-6, 1e4, 4000, 9);
    const double specials[] = {0.0, -0.0, minSubnormal, 1.0, -1.0, -2.0, inf, -inf, nan, 1e300, 1e-300, 0x1p-1030};
    // Every seventh element becomes a special value, cycling through all twelve every 84 elements.
    // As 7 is odd, the specials fall in turn on each lane of a 2, 4 or 8 lane vector, beside
    // ordinary values that must not be disturbed.
    for (std::size_t n = 0; n < xs.size(); n += 7)
        xs[n] = specials[(n / 7) % std::size(specials)];
    return xs;
}

template <class V>
void expectLanesMatchScalar(const std::vector<double>& xs)
{
    // The vector sizes are in bytes, so 16, 32 and 64 give 2, 4 and 8 lanes.
    constexpr int lanes = sizeof(V) / sizeof(double);
    // The exponents also set divideBy's divisor, 1 - y: -1.0 gives 2, 1.0 gives 0 and inf gives
    // -inf. With 1200 most bases overflow or underflow.
    for (double y : {-1.0, 0.5, 2.0, 1.0, 0.0, 0.35, -0.5, -1.5, 3.0, 1200.0, inf, nan}) {
        for (std::size_t n = 0; n + lanes <= xs.size(); n += lanes) {
            V x;
            // Copied because the vector's data has no guarantee of the alignment that a direct
            // vector load would assume.
            std::memcpy(&x, xs.data() + n, sizeof x);
            const V p = gpu::pow(x, y);
            const V e = gpu::exp(x);
            const V g = gpu::log(x);
            const V q = gpu::divideBy(x, 1.0 - y);
            for (int l = 0; l < lanes; ++l) {
                ASSERT_TRUE(sameDouble(p[l], gpu::pow(x[l], y))) << lanes << " lanes, x " << x[l] << " y " << y;
                ASSERT_TRUE(sameDouble(e[l], gpu::exp(x[l]))) << lanes << " lanes, exp " << x[l];
                ASSERT_TRUE(sameDouble(g[l], gpu::log(x[l]))) << lanes << " lanes, log " << x[l];
                ASSERT_TRUE(sameDouble(q[l], gpu::divideBy(x[l], 1.0 - y))) << lanes << " lanes, x " << x[l];
            }
        }
    }
}

TEST(DeviceMathLanes, EveryWidthGivesTheScalarResultBitwise)
{
    const std::vector<double> xs = mixedBases();
    expectLanesMatchScalar<Double2>(xs);
    expectLanesMatchScalar<Double4>(xs);
    expectLanesMatchScalar<Double8>(xs);
}

// The kernels' processor clone: fma is one instruction here, a library call
// in the default build of this test.
__attribute__((target("fma"))) void powWithFmaInstructions(const std::vector<double>& xs, double y, double* out)
{
    for (std::size_t n = 0; n < xs.size(); ++n)
        out[n] = gpu::pow(xs[n], y) + gpu::exp(xs[n] * 1e-3) + gpu::log(xs[n]);
}

// Works in whole groups of four and leaves any remaining elements of out unwritten, so the caller
// must not compare those.
__attribute__((target("fma"))) void lanesWithFmaInstructions(const std::vector<double>& xs, double y, double* out)
{
    for (std::size_t n = 0; n + 4 <= xs.size(); n += 4) {
        Double4 x;
        for (int l = 0; l < 4; ++l)
            x[l] = xs[n + l];
        const Double4 p = gpu::pow(x, y) + gpu::exp(x * 1e-3) + gpu::log(x);
        for (int l = 0; l < 4; ++l)
            out[n + l] = p[l];
    }
}

TEST(DeviceMathLanes, ResultsDoNotDependOnTheProcessorClone)
{
    // Running the two functions above on a processor without these instructions would stop the
    // test with an illegal instruction.
    if (!__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no fused multiply-add instructions on this processor";
    const std::vector<double> xs = mixedBases();
    std::vector<double> withFma(xs.size());
    std::vector<double> lanesWithFma(xs.size());
    for (double y : {0.35, -0.5, -1.5}) {
        powWithFmaInstructions(xs, y, withFma.data());
        lanesWithFmaInstructions(xs, y, lanesWithFma.data());
        for (std::size_t n = 0; n < xs.size(); ++n) {
            // A fused multiply-add rounds once by definition, so the library call and the
            // instruction must agree and the sums must match to the bit.
            const double expected = gpu::pow(xs[n], y) + gpu::exp(xs[n] * 1e-3) + gpu::log(xs[n]);
            ASSERT_TRUE(sameDouble(withFma[n], expected)) << "x " << xs[n] << " y " << y;
            // Integer division drops the tail that the lane version leaves unwritten: a size of
            // 4002 would give 4000.
            if (n < xs.size() / 4 * 4) {
                ASSERT_TRUE(sameDouble(lanesWithFma[n], expected)) << "4 lanes, x " << xs[n] << " y " << y;
            }
        }
    }
}

TEST(DeviceDivideBy, BitwiseTheQuotient)
{
    // Powers of two (1 - eta for eta 2, 0.5, 3, 1.5 ...), their extremes, and
    // divisors that are not powers of two.
    const double divisors[] = {-1.0,      0.5,  -2.0, 1.0, -0.5, 0x1p-1022, -0x1p1023, 0x1p-1074,
                               0x1p-1030, -3.0, 1.5,  0.1, inf,  0.0,       nan};
    std::vector<double> xs = logUniform(1e-310, 1e308, 3000, 13);
    for (double x : {0.0, -0.0, minSubnormal, 0x1.fffffffffffffp1023, inf, -inf, nan, -7.25})
        xs.push_back(x);
    // For 2^-1030 and 2^-1074 the reciprocal exceeds the largest double, so multiplying by it
    // would give infinity where the quotient can be finite: the smallest subnormal divided by
    // 2^-1074 is 1. For 3, 1.5 and 0.1 the reciprocal is inexact, and multiplying could miss the
    // last bit.
    for (double d : divisors)
        for (double x : xs)
            ASSERT_TRUE(sameDouble(gpu::divideBy(x, d), x / d)) << "x " << x << " d " << d;
}

}  // namespace
