/*
 * Turns a fuzzer's byte string into solver cases and, in the other direction, a given case into
 * bytes. read_case takes n and pmax first, then one vector after another from the same Bytes, so
 * each field's position depends on what was consumed before it. encode_case writes that same
 * layout using just the raw mode of read_vector, so readers and Encoder must change together.
 */
#include "fuzzcase.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vf {

uint32_t Bytes::u32()
{
    uint32_t v = 0;
    // The first byte is the least significant, whatever the host's byte order; Encoder::real emits
    // bytes in the same order.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
}

uint64_t Bytes::u64()
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(byte()) << (8 * i);
    return v;
}

double Bytes::real()
{
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double special_value(uint8_t k)
{
    switch (k % 12) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return INFINITY;
    case 3: return -INFINITY;
    case 4: return std::numeric_limits<double>::quiet_NaN();
    case 5: return DBL_MAX;
    case 6: return -1e300;
    case 7: return DBL_MIN;
    case 8: return -4.9406564584124654e-324;  // the smallest subnormal
    case 9: return 1e-300;
    case 10: return 1.0;
    default: return -1.0;
    }
}

namespace {

// Through int8_t the byte covers -128 to 127, so 0xFF gives -1.
double small_integer(uint8_t b) { return static_cast<double>(static_cast<int8_t>(b)); }

void apply_edit(Vec& v, uint8_t op, uint8_t pos, uint8_t arg)
{
    const std::size_t n = v.size();
    // Needs n > 0, which read_vector checks before calling.
    const std::size_t i = pos % n;
    switch (op % 7) {
    case 0:
        // Zeroes a run of 1 to 8 entries, cut off at the end of v: arg = 10 clears three.
        for (std::size_t k = i; k < n && k < i + arg % 8 + 1; ++k)
            v[k] = 0.0;
        break;
    case 1: v[i] = special_value(arg); break;
    case 2: v[i] = v[arg % n]; break;
    case 3: v[i] = -v[i]; break;
    case 4: v[i] = i > 0 ? v[i - 1] : v[n - 1]; break;
    // Repeats the preceding entry, wrapping to the last one at i = 0.
    case 5: v[i] += v[i] * std::ldexp(1.0, -(arg % 60 + 1)); break;
    // A relative change of 2^-1 down to 2^-60; from 2^-54 on, the sum rounds back to v[i].
    default: v[i] = std::ldexp(arg & 0x80 ? -1.0 : 1.0, -(arg % 64)); break;
    }
}

} // namespace

Vec read_vector(Bytes& in, std::size_t n)
{
    const uint8_t mode = in.byte() % 5;
    const uint8_t scale = in.byte();
    const uint8_t nedits = in.byte() % 8;
    Vec v(n, 0.0);
    switch (mode) {
    case 0:
        for (double& e : v)
            e = in.real();
        break;
    case 1:
        for (double& e : v)
            e = small_integer(in.byte());
        break;
    case 2: {
        std::mt19937_64 rng(in.u32());
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (double& e : v)
            e = dist(rng);
        break;
    }
    case 3: {
        const std::size_t period = in.byte() % 4 + 1;
        double pattern[4];
        for (std::size_t k = 0; k < period; ++k)
            pattern[k] = small_integer(in.byte());
        for (std::size_t k = 0; k < n; ++k)
            v[k] = pattern[k % period];
        break;
    }
    default: {
        // Entry k is rho^k, with rho from -2 to 127/64: byte 32 gives 1, 0.5, 0.25.
        const double rho = small_integer(in.byte()) / 64.0;
        double p = 1.0;
        for (double& e : v) {
            e = p;
            p *= rho;
        }
        break;
    }
    }
    if (scale % 4 == 3) {
        // The exponent runs from -1024 to 992 in steps of 32, so entries may underflow or
        // overflow; scale = 131 gives 0.
        const int e = 32 * (scale / 4) - 1024;
        for (double& x : v)
            x = std::ldexp(x, e);
    }
    for (uint8_t k = 0; k < nedits; ++k) {
        // The three bytes are consumed even when n is 0, so the fields that follow keep their
        // place.
        const uint8_t op = in.byte(), pos = in.byte(), arg = in.byte();
        if (n > 0)
            apply_edit(v, op, pos, arg);
    }
    return v;
}

SolverCase read_case(Bytes& in, bool general)
{
    SolverCase c;
    c.n = in.byte() % 65;
    c.pmax = static_cast<Index>(in.byte() % 43) - 2;
    const std::size_t n = static_cast<std::size_t>(c.n);
    c.r = read_vector(in, n);
    if (general)
        c.c = read_vector(in, n);
    c.b = read_vector(in, n);
    return c;
}

void Encoder::real(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        byte(static_cast<uint8_t>(bits >> (8 * i)));
}

void Encoder::raw_vector(const Vec& v)
{
    byte(0);  // raw
    byte(0);  // no scaling
    byte(0);  // no edits
    for (double e : v)
        real(e);
}

std::vector<uint8_t> encode_case(const SolverCase& c, bool general)
{
    Encoder e;
    e.byte(static_cast<uint8_t>(c.n));
    // Undoes the offset in read_case: pmax = 10 is stored as 12. Only n in 0 .. 64 and pmax in -2
    // .. 40 survive the round trip.
    e.byte(static_cast<uint8_t>(c.pmax + 2));
    e.raw_vector(c.r);
    if (general)
        e.raw_vector(c.c);
    e.raw_vector(c.b);
    return e.bytes();
}

} // namespace vf
