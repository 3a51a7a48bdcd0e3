#pragma once
// The device math's tables (log c and 1/c; 2^(j/N)) and its split constants
// of ln 2, generated at compile time in binary128.
#include <cstdint>
#include <initializer_list>

namespace devicelayer {
namespace math {

using Bits = std::uint64_t;

using Quad = __float128;

constexpr Quad logQuad(Quad v)
{
    // 2 atanh((v - 1)/(v + 1)); for v in [1/2, 2] the terms fall by 1/9 or faster.
    const Quad f = (v - 1) / (v + 1);
    const Quad f2 = f * f;
    Quad term = f;
    Quad sum = 0;
    for (int n = 1; n < 100; n += 2) {
        sum += term / n;
        term *= f2;
    }
    return 2 * sum;
}

constexpr Quad expQuad(Quad a)
{
    Quad term = 1;
    Quad sum = 1;
    for (int n = 1; n < 60; ++n) {
        term = term * a / n;
        sum += term;
    }
    return sum;
}

constexpr Quad ln2Quad = logQuad(2);

constexpr int tableBits = 7;
constexpr int tableSize = 1 << tableBits;
// Arguments are reduced to z in [OFF, 2 OFF), about [0.71, 1.41), split into
// tableSize intervals by the top mantissa bits of bits(x) - OFF.
constexpr Bits logOffset = 0x3fe6955500000000ULL;

struct LogTable {
    double invc[tableSize];
    double logcHi[tableSize];
    double logcLo[tableSize];
};

// invc is 1/c for the interval's centre c, rounded to a multiple of 2^-7
// (for invc >= 1) or 2^-8, so that r = z invc - 1 is exact in double for
// every z of the interval; the interval holding 1 has invc = 1, so log x
// keeps its relative accuracy near x = 1.
constexpr LogTable makeLogTable()
{
    LogTable t{};
    for (int i = 0; i < tableSize; ++i) {
        const Bits lowBits = logOffset + (Bits(i) << (52 - tableBits));
        const Bits highBits = lowBits + (Bits(1) << (52 - tableBits));
        const double zLow = __builtin_bit_cast(double, lowBits);
        const double zLast = __builtin_bit_cast(double, highBits - 1);
        Quad invc = 1;
        if (!(zLow <= 1.0 && 1.0 <= zLast)) {
            const Quad centre = (Quad(zLow) + Quad(__builtin_bit_cast(double, highBits))) / 2;
            const Quad q = zLow < 1.0 ? Quad(1) / 128 : Quad(1) / 256;
            const Quad scaled = 1 / centre / q + Quad(0.5);
            invc = Quad(static_cast<long long>(scaled)) * q;
        }
        const Quad logc = -logQuad(invc);
        t.invc[i] = static_cast<double>(invc);
        t.logcHi[i] = static_cast<double>(logc);
        for (double z : {zLow, zLast}) {
            const Quad r = Quad(z) * invc - 1;
            if (Quad(static_cast<double>(r)) != r)
                throw "z invc - 1 is not exact";
            if (invc != 1 && (r < 0 ? -r : r) > (logc < 0 ? -logc : logc))
                throw "|r| exceeds |log c|";
        }
        t.logcLo[i] = static_cast<double>(logc - Quad(t.logcHi[i]));
    }
    return t;
}

struct ExpTable {
    // Bits of 2^(j/N) less j << (52 - tableBits), so that adding the integer
    // k << (52 - tableBits) puts k / N into the exponent.
    Bits scaleBits[tableSize];
    // 2^(j/N) = scale (1 + tail).
    double tail[tableSize];
};

constexpr ExpTable makeExpTable()
{
    ExpTable t{};
    for (int j = 0; j < tableSize; ++j) {
        const Quad v = expQuad(ln2Quad * j / tableSize);
        const double hi = static_cast<double>(v);
        t.scaleBits[j] = __builtin_bit_cast(Bits, hi) - (Bits(j) << (52 - tableBits));
        t.tail[j] = static_cast<double>(v / Quad(hi) - 1);
    }
    return t;
}

inline constexpr LogTable logTable = makeLogTable();
inline constexpr ExpTable expTable = makeExpTable();

// ln 2 with 42 significant bits (k ln2Hi is exact for |k| < 2^11) and the rest.
constexpr double ln2Hi = static_cast<double>(Quad(static_cast<long long>(ln2Quad * Quad(1LL << 42))) / Quad(1LL << 42));
constexpr double ln2Lo = static_cast<double>(ln2Quad - Quad(ln2Hi));
constexpr double invLn2N = static_cast<double>(tableSize / ln2Quad);
constexpr double ln2HiN = static_cast<double>(ln2Quad / tableSize);
constexpr double ln2LoN = static_cast<double>(ln2Quad / tableSize - Quad(ln2HiN));
}  // namespace math
}  // namespace devicelayer
