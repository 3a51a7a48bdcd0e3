#pragma once
// The device layer's math library: pow, exp, log and sqrt for the kernels,
// which deviceCode.h brings into the device code's namespace, as a GPU's
// device code has its own. Every
// function exists for double and for GCC vectors of doubles (vector_size 16,
// 32 or 64) with a scalar exponent; the vector forms run the same generic
// code lane by lane and give, element by element, bitwise the scalar result.
// Only explicit fma fuses (each a correctly rounded operation), so the
// results do not depend on which processor clone of a kernel runs.
//
// pow(x, y): exponents -1, 0, 0.5, 1 and 2 are one correctly rounded
// operation (1/x, 1, sqrt(x), x, x*x). Otherwise log(x) as a double-double
// (x = 2^k z, z = c (1 + r) with r exact, log c from a table of 128), times
// y, then exp of the double-double product (2^(i/128) from a table, a
// degree-6 polynomial), rounded once at the end.
// Error bound of the general path: < 0.52 ulp on the kernels' range (bases
// 1e-6 .. 1e4, |y| <= 9) and < 0.6 ulp for all arguments, asserted against
// MPFR in devicemath_test (worst measured 0.505 ulp). Before the final
// rounding, the log part's absolute error is about 2^-75 (relative 2^-68
// near x = 1) and the exp part's relative error about 2^-61; with
// |y log x| < 745 that is at most 0.04 ulp on top of the 0.5 of the rounding.
// exp(x), log(x): the same two parts, each < 0.51 ulp.
// Special values follow C99 Annex F as the system's pow, exp and log do;
// they, subnormal arguments and results that over- or underflow take a
// slower per-lane path with the same results.
#include <cstdint>
#include <type_traits>

#include "devicemathTables.h"

namespace devicelayer {
namespace math {

template <int Bytes>
struct BitsVector;
template <>
struct BitsVector<16> {
    typedef Bits type __attribute__((vector_size(16)));
};
template <>
struct BitsVector<32> {
    typedef Bits type __attribute__((vector_size(32)));
};
template <>
struct BitsVector<64> {
    typedef Bits type __attribute__((vector_size(64)));
};

// A GCC vector of doubles: subscripts give doubles, and it is no class,
// pointer or array.
template <class V>
concept DoubleVector =
    !std::is_class_v<V> && !std::is_pointer_v<V> && !std::is_array_v<V> && !std::is_arithmetic_v<V> &&
    (sizeof(V) == 16 || sizeof(V) == 32 || sizeof(V) == 64) && requires(V v)
{
    requires std::is_same_v < std::remove_cvref_t<decltype(v[0])>,
    double > ;
};

template <class T>
struct Elements {
    static constexpr int count = 1;
    using BitsType = Bits;
};
template <DoubleVector V>
struct Elements<V> {
    static constexpr int count = sizeof(V) / sizeof(double);
    using BitsType = typename BitsVector<sizeof(V)>::type;
};
template <class T>
using BitsOf = typename Elements<T>::BitsType;

template <class T>
__attribute__((always_inline)) inline T splat(double v)
{
    if constexpr (Elements<T>::count == 1)
        return v;
    else
        return T{} + v;
}

template <class T>
__attribute__((always_inline)) inline BitsOf<T> bitsOf(T x)
{
    return __builtin_bit_cast(BitsOf<T>, x);
}

template <class T>
__attribute__((always_inline)) inline T fromBits(BitsOf<T> b)
{
    return __builtin_bit_cast(T, b);
}

// One correctly rounded fused multiply-add per element.
template <class T>
__attribute__((always_inline)) inline T fmaOf(T a, T b, T c)
{
    if constexpr (Elements<T>::count == 1) {
        return __builtin_fma(a, b, c);
    } else {
        T out{};
        for (int l = 0; l < Elements<T>::count; ++l)
            out[l] = __builtin_fma(a[l], b[l], c[l]);
        return out;
    }
}

template <class T>
__attribute__((always_inline)) inline T sqrtOf(T x)
{
    if constexpr (Elements<T>::count == 1) {
        return __builtin_sqrt(x);
    } else {
        T out{};
        for (int l = 0; l < Elements<T>::count; ++l)
            out[l] = __builtin_sqrt(x[l]);
        return out;
    }
}

// table[index] per element; a scalar index gives a scalar.
template <class R, class Element, class Index>
__attribute__((always_inline)) inline R gather(const Element* table, Index index)
{
    if constexpr (std::is_integral_v<Index>) {
        return table[index];
    } else {
        R out{};
        for (int l = 0; l < static_cast<int>(sizeof(Index) / sizeof(Bits)); ++l)
            out[l] = table[index[l]];
        return out;
    }
}

constexpr Bits exponentMask = 0xfffULL << 52;
// Adding 1.5 2^52 rounds a double below 2^51 to an integer, which then sits
// in the low bits.
constexpr double roundShift = 0x1.8p52;
// |y log x| up to this takes the direct path of exp: 2^k stays normal.
constexpr double expDirectLimit = 708.0;

// s + e = a + b exactly, when a is zero or |a| >= |b|.
template <class T>
__attribute__((always_inline)) inline void fastTwoSum(T a, T b, T& s, T& e)
{
    s = a + b;
    e = (a - s) + b;
}

// log x as hi + lo for positive x given by its bits, normalised (subnormals
// scaled by 2^52 with the exponent lowered by 52). hi + lo is not
// renormalised (|lo| may reach a few ulps of hi): pow multiplies hi by y
// without waiting for lo.
template <class T>
__attribute__((always_inline)) inline void logParts(BitsOf<T> ix, T& hi, T& lo)
{
    using B = BitsOf<T>;
    const B tmp = ix - logOffset;
    const B i = (tmp >> (52 - tableBits)) & Bits(tableSize - 1);
    // k + 2048 in the top twelve bits, made non-negative for a logical shift.
    const B kBiased = (tmp + (Bits(2048) << 52)) >> 52;
    const T z = fromBits<T>(ix - (tmp & exponentMask));
    const T kd = fromBits<T>(kBiased + __builtin_bit_cast(Bits, roundShift)) - (roundShift + 2048.0);

    const T invc = gather<T>(logTable.invc, i);
    const T logcHi = gather<T>(logTable.logcHi, i);
    const T logcLo = gather<T>(logTable.logcLo, i);
    const T r = fmaOf(z, invc, splat<T>(-1.0));  // exact by the choice of invc

    // log x = k ln2 + log c + log1p(r); log1p(r) = r - r^2/2 + r^3 Q(r). Each
    // sum of leading parts is exact by the ordering of their magnitudes: |k ln2|
    // exceeds |log c| unless k = 0, |log c| exceeds |r| unless c = 1 (checked
    // with the table), and |log x| exceeds r^2/2.
    T t1, e1, t2, e2, t3, e3;
    fastTwoSum(kd * ln2Hi, logcHi, t1, e1);
    fastTwoSum(t1, r, t2, e2);
    const T r2 = r * r;
    const T sqHi = r2 * -0.5;
    const T sqLo = fmaOf(r, r, -r2) * -0.5;
    fastTwoSum(t2, sqHi, t3, e3);

    const T r4 = r2 * r2;
    const T q01 = fmaOf(r, splat<T>(-1.0 / 4), splat<T>(1.0 / 3));
    const T q23 = fmaOf(r, splat<T>(-1.0 / 6), splat<T>(1.0 / 5));
    const T q45 = fmaOf(r, splat<T>(-1.0 / 8), splat<T>(1.0 / 7));
    const T q67 = fmaOf(r, splat<T>(-1.0 / 10), splat<T>(1.0 / 9));
    const T q = fmaOf(r4, fmaOf(r2, q67, q45), fmaOf(r2, q23, q01));
    const T cubic = (r2 * r) * q;

    // The latest part last.
    const T low = (((fmaOf(kd, splat<T>(ln2Lo), logcLo) + e1) + e2) + (sqLo + cubic)) + e3;
    hi = t3;
    lo = low;
}

// exp(hi + lo) = scale (1 + t), for |hi| <= expDirectLimit; exponentAdjust
// is added to the bits of the scale (the per-lane path uses it to keep 2^k
// normal).
template <class T>
__attribute__((always_inline)) inline void expReduce(T hi, T lo, Bits exponentAdjust, T& scale, T& t)
{
    using B = BitsOf<T>;
    const T shifted = fmaOf(hi, splat<T>(invLn2N), splat<T>(roundShift));
    const B ki = bitsOf(shifted);
    const T kd = shifted - roundShift;
    const T r = fmaOf(kd, splat<T>(-ln2HiN), hi) + fmaOf(kd, splat<T>(-ln2LoN), lo);
    const B j = ki & Bits(tableSize - 1);
    const B scaleBits = gather<B>(expTable.scaleBits, j) + (ki << (52 - tableBits)) + exponentAdjust;
    const T tail = gather<T>(expTable.tail, j);

    // exp(r) - 1 = r + r^2 (1/2 + r/6 + r^2/24 + r^3/120 + r^4/720)
    const T r2 = r * r;
    const T c = fmaOf(r2, fmaOf(r2, splat<T>(1.0 / 720), fmaOf(r, splat<T>(1.0 / 120), splat<T>(1.0 / 24))),
                      fmaOf(r, splat<T>(1.0 / 6), splat<T>(0.5)));
    // tail (exp(r) - 1) is below 2^-61 and left out.
    t = fmaOf(r2, c, tail + r);
    scale = fromBits<T>(scaleBits);
}

template <class T>
__attribute__((always_inline)) inline T expParts(T hi, T lo)
{
    T scale, t;
    expReduce(hi, lo, 0, scale, t);
    return fmaOf(scale, t, scale);
}

// exp(hi + lo) for any hi: over- and underflow, scaled so that 2^k stays normal.
inline double expWide(double hi, double lo)
{
    if (hi != hi)
        return hi;
    if (hi > 1000.0)
        return __builtin_inf();
    if (hi < -1000.0)
        return 0.0;
    if (hi <= expDirectLimit && hi >= -expDirectLimit)
        return expParts(hi, lo);
    double scale, t;
    if (hi > 0) {
        expReduce(hi, lo, -(Bits(1009) << 52), scale, t);
        return fmaOf(scale, t, scale) * 0x1p1009;
    }
    expReduce(hi, lo, Bits(1022) << 52, scale, t);
    double y = fmaOf(scale, t, scale);
    if (y < 1.0) {
        // A subnormal result: round once, to the multiple of 2^-52 that
        // becomes the subnormal, by adding 1 before the last rounding.
        const double error = fmaOf(scale, t, scale - y);
        const double h = 1.0 + y;
        const double l = ((1.0 - h) + y) + error;
        y = (h + l) - 1.0;
    }
    return y * 0x1p-1022;
}

// x is a positive normal double other than 1: no special case applies.
template <class T>
__attribute__((always_inline)) inline auto isPlainPositive(T x)
{
    const BitsOf<T> ix = bitsOf(x);
    const auto plain = (ix - Bits(0x0010000000000000ULL)) < Bits(0x7fe0000000000000ULL);
    if constexpr (Elements<T>::count == 1)
        return plain && x != 1.0;
    else
        return plain & (x != 1.0);
}

// y log x as hi + lo.
template <class T>
__attribute__((always_inline)) inline void timesLog(BitsOf<T> ix, double y, T& hi, T& lo)
{
    T lhi, llo;
    logParts<T>(ix, lhi, llo);
    hi = lhi * y;
    lo = fmaOf(llo, splat<T>(y), fmaOf(lhi, splat<T>(y), -hi));
}

// pow for positive finite x (normal or subnormal, 1 included).
inline double powPositive(double x, double y)
{
    if (x == 1.0)
        return 1.0;
    Bits ix = __builtin_bit_cast(Bits, x);
    if (ix < 0x0010000000000000ULL)
        ix = __builtin_bit_cast(Bits, x * 0x1p52) - (Bits(52) << 52);
    double hi, lo;
    timesLog<double>(ix, y, hi, lo);
    return expWide(hi, lo);
}

// pow where x is not a positive normal double other than 1, or y is 0, an
// infinity or NaN: C99 Annex F.
inline double powSpecial(double x, double y)
{
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (x != x || y != y)
        return x + y;
    const double ax = __builtin_fabs(x);
    if (__builtin_isinf(y)) {
        if (ax == 1.0)
            return 1.0;
        return (ax < 1.0) == (y > 0.0) ? 0.0 : __builtin_inf();
    }
    const bool yInteger = __builtin_trunc(y) == y;
    const bool yOdd = yInteger && __builtin_fabs(y) < 0x1p53 && (static_cast<std::int64_t>(y) & 1) != 0;
    const bool negate = __builtin_signbit(x) && yOdd;
    if (x == 0.0 || __builtin_isinf(x)) {
        const bool infinite = (x == 0.0) == (y < 0.0);
        const double magnitude = infinite ? __builtin_inf() : 0.0;
        return negate ? -magnitude : magnitude;
    }
    if (x < 0.0 && !yInteger)
        return __builtin_nan("");
    const double r = powPositive(ax, y);
    return negate ? -r : r;
}

// The general path, for exponents without a one-operation form.
template <class T>
__attribute__((always_inline)) inline T powGeneral(T x, double y)
{
    const bool yPlain = y - y == 0.0 && y != 0.0;  // finite and not zero
    if constexpr (Elements<T>::count == 1) {
        if (!yPlain || !isPlainPositive(x))
            return powSpecial(x, y);
        double hi, lo;
        timesLog<double>(bitsOf(x), y, hi, lo);
        if (!(__builtin_fabs(hi) <= expDirectLimit))
            return expWide(hi, lo);
        return expParts(hi, lo);
    } else {
        T out{};
        if (!yPlain) {
            for (int l = 0; l < Elements<T>::count; ++l)
                out[l] = powSpecial(x[l], y);
            return out;
        }
        T hi, lo;
        timesLog<T>(bitsOf(x), y, hi, lo);
        out = expParts(hi, lo);
        const T limit = splat<T>(expDirectLimit);
        const auto direct = isPlainPositive(x) & (hi <= limit) & (hi >= -limit);
        bool all = true;
        for (int l = 0; l < Elements<T>::count; ++l)
            all = all && direct[l] != 0;
        if (!all) {
            for (int l = 0; l < Elements<T>::count; ++l)
                if (direct[l] == 0)
                    out[l] = powGeneral<double>(x[l], y);
        }
        return out;
    }
}

template <class T>
__attribute__((always_inline)) inline T powOf(T x, double y)
{
    // Exponents whose power is one correctly rounded operation.
    if (y == -1.0)
        return 1.0 / x;
    if (y == 0.5) {
        // pow(-0, 0.5) is +0 and pow(-inf, 0.5) is +inf, where sqrt gives -0 and NaN.
        const T root = sqrtOf(x + 0.0);
        return x == -__builtin_inf() ? splat<T>(__builtin_inf()) : root;
    }
    if (y == 2.0)
        return x * x;
    if (y == 1.0)
        return x;
    if (y == 0.0)
        return splat<T>(1.0);
    return powGeneral(x, y);
}

inline double expSpecial(double x) { return expWide(x, 0.0); }

template <class T>
__attribute__((always_inline)) inline T expOf(T x)
{
    const T out = expParts(x, splat<T>(0.0));
    if constexpr (Elements<T>::count == 1) {
        return __builtin_fabs(x) <= expDirectLimit ? out : expSpecial(x);
    } else {
        T result = out;
        for (int l = 0; l < Elements<T>::count; ++l)
            if (!(__builtin_fabs(x[l]) <= expDirectLimit))
                result[l] = expSpecial(x[l]);
        return result;
    }
}

inline double logSpecial(double x)
{
    if (x != x || x == __builtin_inf())
        return x;
    if (x == 0.0)
        return -__builtin_inf();
    if (x < 0.0)
        return __builtin_nan("");
    // subnormal
    double hi, lo;
    logParts<double>(__builtin_bit_cast(Bits, x * 0x1p52) - (Bits(52) << 52), hi, lo);
    return hi + lo;
}

template <class T>
__attribute__((always_inline)) inline T logOf(T x)
{
    using B = BitsOf<T>;
    const B ix = bitsOf(x);
    T hi, lo;
    logParts<T>(ix, hi, lo);
    hi = hi + lo;
    const auto normal = (ix - Bits(0x0010000000000000ULL)) < Bits(0x7fe0000000000000ULL);
    if constexpr (Elements<T>::count == 1) {
        return normal ? hi : logSpecial(x);
    } else {
        for (int l = 0; l < Elements<T>::count; ++l)
            if (normal[l] == 0)
                hi[l] = logSpecial(x[l]);
        return hi;
    }
}

// Eight lanes as two halves of four: without 64-byte registers the compiler
// keeps a half in registers and a whole in memory (half the throughput).
// Each element still goes through the same operations.
template <class V, class F>
__attribute__((always_inline)) inline V byHalves(V x, F f)
{
    if constexpr (sizeof(V) == 64) {
        typedef double Half __attribute__((vector_size(32)));
        Half low, high;
        __builtin_memcpy(&low, &x, sizeof(Half));
        __builtin_memcpy(&high, reinterpret_cast<const char*>(&x) + sizeof(Half), sizeof(Half));
        low = f(low);
        high = f(high);
        V out;
        __builtin_memcpy(&out, &low, sizeof(Half));
        __builtin_memcpy(reinterpret_cast<char*>(&out) + sizeof(Half), &high, sizeof(Half));
        return out;
    } else {
        return f(x);
    }
}

}  // namespace math

// The vectors of doubles the vector forms take.
using math::DoubleVector;

__attribute__((always_inline)) inline double pow(double x, double y) { return math::powOf(x, y); }

template <math::DoubleVector V>
__attribute__((always_inline)) inline V pow(V x, double y)
{
    return math::byHalves(
        x, [y](auto h) __attribute__((always_inline)) { return math::powOf(h, y); });
}

__attribute__((always_inline)) inline double exp(double x) { return math::expOf(x); }

template <math::DoubleVector V>
__attribute__((always_inline)) inline V exp(V x)
{
    return math::byHalves(
        x, [](auto h) __attribute__((always_inline)) { return math::expOf(h); });
}

__attribute__((always_inline)) inline double log(double x) { return math::logOf(x); }

template <math::DoubleVector V>
__attribute__((always_inline)) inline V log(V x)
{
    return math::byHalves(
        x, [](auto h) __attribute__((always_inline)) { return math::logOf(h); });
}

// Correctly rounded, as a GPU's square root is.
__attribute__((always_inline)) inline double sqrt(double x) { return __builtin_sqrt(x); }

template <math::DoubleVector V>
__attribute__((always_inline)) inline V sqrt(V x)
{
    return math::sqrtOf(x);
}

}  // namespace devicelayer
