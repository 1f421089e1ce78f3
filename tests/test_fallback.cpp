// The fallback of the checked solves (kernels/fallback.h): each of its
// methods (substitution, dense LU, elimination on the Cauchy-like
// generators) against LAPACK's dense solve, and its use of the allocator.
//
// Inputs and outputs have exactly n entries, so that AddressSanitizer
// catches any access beyond them; c(1), which T does not contain, is a NaN,
// so that a read of it spoils the solution.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../kernels/cauchy.h"
#include "../kernels/fallback.h"
#include "testutil.h"

using vt::Vec;
using velkard::Allocator;
using velkard::Fallback;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kEps = std::numeric_limits<double>::epsilon();

// 100 relative: the fallback's forward error may exceed that of a backward
// stable solve by this factor. The reference error is dense LU's (LAPACK
// dgesv) on the same system, or cond_1(T) eps where dense LU's pivot growth
// spoils its solution, and at least n eps, the rounding of b = T x itself.
// Elimination on the generators is stable in the sense of partial pivoting
// only as long as the generators do not grow, which costs it a factor over
// dense LU: up to 19 on these systems, not counting the n eps floor.
constexpr double kFactor = 100.0;

// The systems are kept below this condition number, so that a forward
// error of cond_1(T) eps still says how well a method did.
constexpr double kMaxCond = 1e10;

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

// v in the form 1.23e-15, for the test report.
std::string scientific(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", v);
    return text;
}

// A system T x = b: T's first row r and first column c, and the reference
// its solution is measured against.
struct Case {
    std::string name;
    Vec r, c;
    bool growth = false;  // dense LU's error is no reference: cond_1(T) eps is
};

std::ostream& operator<<(std::ostream& os, const Case& k) { return os << k.name; }

Vec random_vector(Index n, double lo, double hi, std::mt19937_64& rng)
{
    return vt::uniform(size(n), lo, hi, rng);
}

// The defining vectors with c(1) a NaN: T does not contain it.
Case make(std::string name, Vec r, Vec c, bool growth = false)
{
    c[0] = kNaN;
    return Case{std::move(name), std::move(r), std::move(c), growth};
}

std::vector<Case> general_cases()
{
    std::mt19937_64 rng(20261221);
    std::vector<Case> cases;
    for (Index n : {1, 2, 3, 5, 50, 300, 1000}) {
        const Vec r = random_vector(n, -1.0, 1.0, rng);
        const Vec c = random_vector(n, -1.0, 1.0, rng);
        cases.push_back(make("random general, n = " + std::to_string(n), r, c));
        cases.push_back(make("random symmetric, n = " + std::to_string(n), r, r));
    }
    for (Index n : {50, 298}) {
        const std::string at = ", n = " + std::to_string(n);
        const Vec ones = vt::banded({0.0, 1.0, 1.0, 1.0}, size(n));
        const Vec wide = vt::banded({0.0, -1.0, -2.0, -1.0}, size(n));
        const Vec r = vt::banded({0.0, 1.0, 2.0, 1.0}, size(n));
        Vec c(size(n));
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = -r[i];
        cases.push_back(make("zero diagonal (0, 1, 1, 1): T(1, 1) = 0" + at,
                             ones, ones));
        cases.push_back(make("zero diagonal (0, -1, -2, -1): T(1, 1) = 0" + at,
                             wide, wide));
        cases.push_back(make("skew, r = -c = (0, 1, 2, 1): odd leading blocks singular" + at, r,
                             c));
        // T(i, i + 1) = 1 above a lower part of entries below 1e-3: T(1, 1)
        // = 0, and each leading block is that close to the singular shift.
        cases.push_back(make("upper shift over a small lower part: leading blocks near singular"
                                 + at,
                             vt::banded({0.0, 1.0}, size(n)),
                             random_vector(n, -1e-3, 1e-3, rng)));
    }
    // 1 on the diagonal, -1 below it, T(1, n) = 1: partial pivoting keeps
    // every diagonal pivot and the last column doubles at each step, a
    // growth of 2^(n-1), while T stays well conditioned. At n = 40 the
    // fallback factors by dense LU and shares that growth, so dense LU's
    // error is the reference; at n = 300 the Cauchy-like method pivots
    // otherwise and is held to cond_1(T) eps.
    for (Index n : {40, 300}) {
        Vec r(size(n), 0.0), c(size(n), -1.0);
        r[0] = 1.0;
        r[size(n) - 1] = 1.0;
        cases.push_back(make("pivot growth 2^" + std::to_string(n - 1) + " in dense LU, n = "
                                 + std::to_string(n),
                             r, c, n > 100));
    }
    // Triangular and diagonal T, kept well conditioned by a dominant
    // diagonal.
    for (Index n : {1, 7, 300}) {
        const std::string at = ", n = " + std::to_string(n);
        Vec tail = random_vector(n, -1.0, 1.0, rng);
        for (double& t : tail)
            t /= static_cast<double>(n);
        Vec zero(size(n), 0.0);
        zero[0] = 2.5;
        Vec upper = tail;
        upper[0] = 2.5;
        cases.push_back(make("lower triangular" + at, zero, tail));
        cases.push_back(make("upper triangular" + at, upper, zero));
        cases.push_back(make("diagonal" + at, zero, zero));
    }
    return cases;
}

// T x for the dense column-major T of order n.
Vec multiply(const Vec& t, const Vec& x)
{
    const std::size_t n = x.size();
    Vec b(n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            b[i] += t[i + j * n] * x[j];
    return b;
}

// Counts what obtain and release hand over; obtain fails when fail is set.
struct Ledger {
    int obtained = 0, released = 0;
    bool fail = false;
};

void* ledger_obtain(std::size_t bytes, void* context)
{
    Ledger& l = *static_cast<Ledger*>(context);
    if (l.fail)
        return nullptr;
    ++l.obtained;
    return std::malloc(bytes);
}

void ledger_release(void* p, void* context)
{
    ++static_cast<Ledger*>(context)->released;
    std::free(p);
}

Allocator ledger_allocator(Ledger* l) { return Allocator{ledger_obtain, ledger_release, l}; }

// x = T^-1 b by the method under test.
using Solve = std::function<Vec(const Vec& b)>;

// Solves T x = b for two random x with one factorisation (solve), each
// solution within kFactor of the reference error; b, r and c stay as they
// were. The errors go to the test report.
void expect_accurate(const Case& k, const Solve& solve)
{
    const Index n = vt::order(k.r);
    const Vec t = vt::toeplitz(k.r, k.c);
    const double cond = vt::dense_cond(k.r, k.c);
    ASSERT_LT(cond, kMaxCond) << "T is too near a singular matrix for the comparison";
    ::testing::Test::RecordProperty("cond", scientific(cond));

    std::mt19937_64 rng(static_cast<std::uint64_t>(n));
    const Vec r0 = k.r, c0 = k.c;
    for (int rhs = 0; rhs < 2; ++rhs) {
        const Vec x = random_vector(n, -1.0, 1.0, rng);
        const Vec b = multiply(t, x);
        const Vec b0 = b;
        const Vec got = solve(b);
        EXPECT_TRUE(vt::same_bits(b, b0)) << "rhs was written";

        const double lu = vt::relative_error(vt::lu_solve(t, b), x);
        const double reference = std::fmax(k.growth ? cond * kEps : lu,
                                           static_cast<double>(n) * kEps);
        const double err = vt::relative_error(got, x);
        const std::string which = std::to_string(rhs);
        ::testing::Test::RecordProperty("error" + which, scientific(err));
        ::testing::Test::RecordProperty("lu_error" + which, scientific(lu));
        EXPECT_LE(err, kFactor * reference)
            << "right-hand side " << rhs << ": dense LU's error " << lu << ", cond " << cond;
    }
    EXPECT_TRUE(vt::same_bits(k.r, r0)) << "r was written";
    EXPECT_TRUE(vt::same_bits(k.c, c0)) << "c was written";
}

class FallbackSolves : public ::testing::TestWithParam<Case> {};

// The method the fallback picks for T, its storage obtained once and
// released.
TEST_P(FallbackSolves, MatchTheDenseSolve)
{
    const Case& k = GetParam();
    const Index n = vt::order(k.r);
    Ledger ledger;
    const Allocator alloc = ledger_allocator(&ledger);
    Fallback f;
    ASSERT_EQ(velkard::fallback_factor(n, k.r.data(), k.c.data(), alloc, &f), 0);
    expect_accurate(k, [&](const Vec& b) {
        Vec x(size(n), vt::kSentinel);
        velkard::fallback_solve(f, b.data(), x.data());
        return x;
    });
    velkard::fallback_release(alloc, &f);
    EXPECT_EQ(ledger.obtained, ledger.released) << "storage leaked";
    EXPECT_LE(ledger.obtained, 1) << "more than one allocation";
    EXPECT_EQ(f.storage, nullptr);
}

// The Cauchy-like method itself on every T, also the small and triangular
// ones that the fallback solves otherwise.
TEST_P(FallbackSolves, CauchyLikeAtEveryOrder)
{
    const Case& k = GetParam();
    const Index n = vt::order(k.r);
    std::size_t bytes = 0;
    ASSERT_TRUE(velkard::cauchy_bytes(n, &bytes));
    std::vector<double> storage(bytes / sizeof(double) + 1);
    velkard::cauchy_factor(n, k.r.data(), k.c.data(), storage.data());
    expect_accurate(k, [&](const Vec& b) {
        Vec x(size(n), vt::kSentinel);
        velkard::cauchy_solve(n, storage.data(), b.data(), x.data());
        return x;
    });
}

// The case's name with every run of other characters than letters and
// digits made one underscore, as test names must be.
std::string test_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (char ch : info.param.name) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(ch)) != 0;
        if (alnum)
            name += ch;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FallbackSolves, ::testing::ValuesIn(general_cases()), test_name);

// A triangular T needs no storage; its solves substitute from r and c.
TEST(Fallback, TriangularObtainsNothing)
{
    const Vec r = {2.0, 0.0, 0.0};
    const Vec c = {kNaN, 1.0, 3.0};
    Ledger ledger;
    const Allocator alloc = ledger_allocator(&ledger);
    Fallback f;
    ASSERT_EQ(velkard::fallback_factor(3, r.data(), c.data(), alloc, &f), 0);
    EXPECT_EQ(ledger.obtained, 0);
    velkard::fallback_release(alloc, &f);
    EXPECT_EQ(ledger.released, 0);
}

// A zero diagonal in a triangular T is a division by zero: the solution is
// not finite, as dense backslash would give.
TEST(Fallback, ZeroDiagonalTriangularIsNotFinite)
{
    struct Triangular {
        const char* name;
        Vec r, c;
    };
    const std::vector<Triangular> cases = {
        {"lower", {0.0, 0.0, 0.0}, {kNaN, 1.0, 2.0}},
        {"upper", {0.0, 1.0, 2.0}, {kNaN, 0.0, 0.0}},
        {"diagonal", {0.0, 0.0, 0.0}, {kNaN, 0.0, 0.0}},
    };
    for (const Triangular& k : cases) {
        Fallback f;
        ASSERT_EQ(velkard::fallback_factor(3, k.r.data(), k.c.data(), velkard::kSystemAllocator,
                                           &f),
                  0)
            << k.name;
        const Vec b = {1.0, 1.0, 1.0};
        Vec x(3, vt::kSentinel);
        velkard::fallback_solve(f, b.data(), x.data());
        EXPECT_FALSE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]))
            << k.name;
        velkard::fallback_release(velkard::kSystemAllocator, &f);
    }
}

// Storage that cannot be obtained, or whose size does not fit size_t, gives
// 3 with nothing held; release is then harmless. The orders pick the dense
// and the Cauchy-like method.
TEST(Fallback, StorageFailure)
{
    struct Failure {
        const char* name;
        Index n;
        bool fail;  // obtain returns null
    };
    // Half the largest Index: 16 n^2 bytes overflow size_t. Only r(2) and
    // c(2) are read before the size is checked, so two entries suffice.
    const Index huge = VELKARD_INDEX_MAX / 2;
    const std::vector<Failure> cases = {
        {"obtain fails, dense", 20, true},
        {"obtain fails, Cauchy-like", 500, true},
        {"size overflows size_t", huge, false},
    };
    std::mt19937_64 rng(3);
    for (const Failure& k : cases) {
        const Index len = k.n == huge ? 2 : k.n;
        const Vec r = random_vector(len, 1.0, 2.0, rng);
        Vec c = random_vector(len, 1.0, 2.0, rng);
        c[0] = kNaN;
        Ledger ledger;
        ledger.fail = k.fail;
        const Allocator alloc = ledger_allocator(&ledger);
        Fallback f;
        EXPECT_EQ(velkard::fallback_factor(k.n, r.data(), c.data(), alloc, &f), 3) << k.name;
        EXPECT_EQ(f.storage, nullptr) << k.name;
        velkard::fallback_release(alloc, &f);
        EXPECT_EQ(ledger.obtained, 0) << k.name;
        EXPECT_EQ(ledger.released, 0) << k.name;
    }
}

} // namespace
