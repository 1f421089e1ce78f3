// The transforms fft and dft against a plain DFT in long double.
//
// Every call gets work of exactly fft.h's lengths and inputs of exactly n
// entries, so that under AddressSanitizer any access
// beyond them is caught.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../kernels/fft.h"
#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

const double kEps = std::numeric_limits<double>::epsilon();

// A transform's error, ||z - Z||_2 / ||Z||_2, within kTransformTol log2 len
// for the length len of the radix-2 transforms it runs (n, or for
// Bluestein's the len >= 2n - 1 of its convolution): each of the log2 len
// levels adds a rounding error of about an eps (a sum, and a product with a
// twiddle that is itself within an eps), and Bluestein's three transforms
// and two chirp products add a small multiple of that. The worst measured
// here is 0.2 eps log2 len.
const double kTransformTol = kEps;

// A twiddle's error against exp in long double: the cosine and sine of an
// angle of at most pi/4, whose own rounding is within an eps of pi/4.
const double kTwiddleTol = kEps;

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

Index levels(Index len)
{
    Index l = 0;
    for (Index m = len; m > 1; m /= 2)
        ++l;
    return l;
}

bool is_power_of_two(Index n) { return (n & (n - 1)) == 0; }

// ----------------------------------------------------------- the transforms

using LVec = std::vector<long double>;

const long double kTwoPiL = 6.283185307179586476925286766559005768L;

// Z(k) = sum_j z(j) exp(-+2 pi i j k / n) in long double, the exponent's
// j k taken mod n in integers.
LVec plain_dft(const Vec& z, Index n, bool inverse)
{
    LVec re(size(n)), im(size(n));
    for (Index p = 0; p < n; ++p) {
        const long double angle = kTwoPiL * p / n;
        re[size(p)] = std::cos(angle);
        im[size(p)] = inverse ? std::sin(angle) : -std::sin(angle);
    }
    LVec out(2 * size(n));
    for (Index k = 0; k < n; ++k) {
        long double sre = 0.0L, sim = 0.0L;
        for (Index j = 0; j < n; ++j) {
            const std::size_t p = size(static_cast<Index>(
                static_cast<long long>(j) * k % n));
            const long double zr = z[2 * size(j)], zi = z[2 * size(j) + 1];
            sre += zr * re[p] - zi * im[p];
            sim += zr * im[p] + zi * re[p];
        }
        out[2 * size(k)] = sre;
        out[2 * size(k) + 1] = sim;
    }
    return out;
}

// ||got - want||_2 / ||want||_2.
double relative_error(const Vec& got, const LVec& want)
{
    long double diff = 0.0L, norm = 0.0L;
    for (std::size_t i = 0; i < want.size(); ++i) {
        diff += (got[i] - want[i]) * (got[i] - want[i]);
        norm += want[i] * want[i];
    }
    return static_cast<double>(std::sqrt(diff / norm));
}

struct TransformCase {
    Index n;
    bool inverse;
};

void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << "n = " << c.n << (c.inverse ? ", inverse" : ", forward");
}

class Transform : public ::testing::TestWithParam<TransformCase> {};

// dft, and for a power of two fft too, on random complex entries.
TEST_P(Transform, MatchesThePlainDft)
{
    const TransformCase& c = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(c.n));
    const Vec z = vt::uniform(2 * size(c.n), -1.0, 1.0, rng);
    const LVec want = plain_dft(z, c.n, c.inverse);
    const Index len = is_power_of_two(c.n) ? c.n : velkard::fft_length(2 * c.n - 1);
    const double tol = kTransformTol * static_cast<double>(std::max<Index>(levels(len), 1));

    Vec work(size(velkard::dft_work_length(c.n)), kSentinel);
    velkard::dft_prepare(c.n, work.data());
    Vec got = z;
    velkard::dft(c.n, got.data(), c.inverse, work.data());
    EXPECT_LE(relative_error(got, want), tol) << "dft";

    // The tables are left as they were: a second transform with the same
    // preparation gives the same bits.
    Vec again = z;
    velkard::dft(c.n, again.data(), c.inverse, work.data());
    EXPECT_TRUE(vt::same_bits(again, got)) << "second dft";

    if (is_power_of_two(c.n)) {
        Vec tw(size(c.n), kSentinel);
        if (c.n >= 2)
            velkard::fft_twiddles(c.n, tw.data());
        Vec f = z;
        velkard::fft(c.n, f.data(), tw.data(), c.inverse);
        EXPECT_LE(relative_error(f, want), tol) << "fft";
    }
}

std::vector<TransformCase> transform_cases()
{
    std::vector<TransformCase> cases;
    for (Index n : {1, 2, 3, 4, 5, 7, 8, 12, 64, 97, 128, 1000, 1024})
        for (bool inverse : {false, true})
            cases.push_back({n, inverse});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fft, Transform, ::testing::ValuesIn(transform_cases()),
                         [](const ::testing::TestParamInfo<TransformCase>& i) {
                             return "n" + std::to_string(i.param.n) +
                                    (i.param.inverse ? "_inverse" : "_forward");
                         });

// Every twiddle, the ones the symmetries give included, against exp(-2 pi i
// k / len) in long double.
TEST(Fft, TwiddlesMatchTheExponential)
{
    for (Index len : {2, 4, 8, 16, 1024, 4096}) {
        Vec tw(size(len), kSentinel);
        velkard::fft_twiddles(len, tw.data());
        double worst = 0.0;
        for (Index k = 0; k < len / 2; ++k) {
            const long double angle = kTwoPiL * k / len;
            worst = std::max(worst, static_cast<double>(std::fabs(tw[2 * size(k)] - std::cos(angle))));
            worst = std::max(worst, static_cast<double>(std::fabs(tw[2 * size(k) + 1] + std::sin(angle))));
        }
        EXPECT_LE(worst, kTwiddleTol) << "len = " << len;
    }
}

TEST(Fft, LengthIsTheNextPowerOfTwo)
{
    const struct {
        Index m, len;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1023, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(velkard::fft_length(c.m), c.len) << "m = " << c.m;
}

} // namespace
