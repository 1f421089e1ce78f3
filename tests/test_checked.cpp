// The checked solves dsytsc and dgetsc: the backward-error check, the
// refinement and the fallback that mend the look-ahead's wrong answers,
// the scaling of data far from 1, the fallback's storage, and what stays
// unwritten.
//
// Tolerances, stated once:
//   kThreshold  2^-44 (256 eps): a solution passes the check at or below it.
//   forward error within 1e3 cond(T) eps of the true x, where cond(T) is
//               computed (n <= 200): the accuracy the check is there to
//               give; where it is not (larger n), within kLuFactor times
//               dense LU's error plus 1e3 eps: eta <= 256 eps against LU's
//               backward error of about eps.
//   eta against the backward error recomputed in long double: relative
//               1e-6, absolute kEtaSlack = 2^-47 (32 eps): the product may be
//               taken by an FFT, whose error is a few log2(n) eps of
//               ||T|| ||x||, not of the residual.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

using vt::Vec;

namespace {

const double kEps = 0x1p-52;
const double kThreshold = 0x1p-44;
const double kLuFactor = 256.0;
const double kEtaSlack = 0x1p-47;

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

// T times the all-ones vector, summed in long double and rounded once: exact
// for the integer entries of the systems below.
Vec times_ones(const Vec& r, const Vec& c)
{
    const std::size_t n = r.size();
    Vec b(n);
    for (std::size_t i = 0; i < n; ++i) {
        long double s = 0;
        for (std::size_t j = 0; j < n; ++j)
            s += j >= i ? r[j - i] : c[i - j];
        b[i] = static_cast<double>(s);
    }
    return b;
}

// ||b - T x||_inf / (||T||_inf ||x||_inf + ||b||_inf) in long double, from
// the plain loops; 0 for 0 / 0.
double backward_error(const Vec& r, const Vec& c, const Vec& b, const Vec& x)
{
    const std::size_t n = b.size();
    long double res = 0, tnorm = 0, xnorm = 0, bnorm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        long double s = b[i], row = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const long double tij = j >= i ? r[j - i] : c[i - j];
            s -= tij * x[j];
            row += std::fabs(tij);
        }
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        xnorm = std::max<long double>(xnorm, std::fabs(x[i]));
        bnorm = std::max<long double>(bnorm, std::fabs(b[i]));
    }
    const long double den = tnorm * xnorm + bnorm;
    return den == 0 ? 0.0 : static_cast<double>(res / den);
}

void expect_eta_of_x(const Vec& r, const Vec& c, const Vec& b, const vt::Checked& got)
{
    const double exact = backward_error(r, c, b, got.x);
    EXPECT_LE(std::fabs(got.eta - exact), 1e-6 * exact + kEtaSlack)
        << "eta " << got.eta << ", recomputed " << exact;
}

Vec negated(Vec v)
{
    for (double& e : v)
        e = -e;
    return v;
}

// The first solve on its own (dsytep or dgetep, job 0).
vt::Solved first_solve(const Vec& r, const Vec& c, const Vec& b, Index pmax, bool general)
{
    return general ? vt::solve_ge(r, c, b, pmax, 0) : vt::solve_sy(r, b, pmax, 0);
}

// ---------------------------------------------------------------------------
// Systems on which the look-ahead goes wrong, mended.

struct Reproducer {
    std::string name;
    bool general;
    Vec r, c;
    Index path;  // the path it must take; -1 for refined or fallback (1 or 2)
};

void PrintTo(const Reproducer& k, std::ostream* os) { *os << k.name; }

std::string label(const char* what, std::size_t n)
{
    return std::string(what) + ", n = " + std::to_string(n);
}

std::vector<Reproducer> reproducers()
{
    std::vector<Reproducer> v;
    const auto sym = [&](const std::string& name, const Vec& head, std::size_t n, Index path) {
        const Vec t = vt::banded(head, n);
        v.push_back({name, false, t, t, path});
    };
    const auto gen = [&](const std::string& name, const Vec& head, std::size_t n, Index path) {
        const Vec r = vt::banded(head, n);
        v.push_back({name, true, r, negated(r), path});
    };
    // Wrong in every digit (forward error 1 and more): the same solver
    // cannot gain 10 times a step, so the fallback's answer is taken.
    sym(label("(0, -1, -2, -1): look-ahead error 1e-5, mended by refinement or fallback", 58),
        {0, -1, -2, -1}, 58, -1);
    sym(label("(0, -1, -2, -1): look-ahead error 0.2, mended by refinement or fallback", 74),
        {0, -1, -2, -1}, 74, -1);
    sym(label("(0, -1, -2, -1): wrong look-ahead answer mended by the fallback", 79),
        {0, -1, -2, -1}, 79, 2);
    gen(label("r = (0, 1, 2, 1), c = -r: look-ahead error 2e-3, mended", 100), {0, 1, 2, 1},
        100, -1);
    gen(label("r = (0, 1, 2, 1), c = -r: wrong look-ahead answer mended by the fallback", 200),
        {0, 1, 2, 1}, 200, 2);
    for (std::size_t n : {200, 1000}) {
        sym(label("(0, 1, 1, 1)", n), {0, 1, 1, 1}, n, -1);
        sym(label("(0, 2.5, -2.5, 2.5)", n), {0, 2.5, -2.5, 2.5}, n, -1);
        sym(label("(0, 1, 2, 1): wrong look-ahead answer mended by the fallback", n),
            {0, 1, 2, 1}, n, 2);
        sym(label("(0, -1, 2, -1): wrong look-ahead answer mended by the fallback", n),
            {0, -1, 2, -1}, n, 2);
        sym(label("(0, 1, 0, 2)", n), {0, 1, 0, 2}, n, -1);
        sym(label("(0, 1, 0, -2)", n), {0, 1, 0, -2}, n, -1);
        gen(label("r = (0, -1, 2, -1), c = -r: wrong look-ahead answer mended by the fallback",
                  n),
            {0, -1, 2, -1}, n, 2);
        gen(label("r = (0, 1, 0, 2), c = -r", n), {0, 1, 0, 2}, n, -1);
        gen(label("r = (0, 1, 0, -2), c = -r", n), {0, 1, 0, -2}, n, -1);
    }
    gen(label("r = (0, 1, 2, 1), c = -r: wrong look-ahead answer mended by the fallback", 1000),
        {0, 1, 2, 1}, 1000, 2);
    sym(label("(0, 1, 1, 1): wrong look-ahead answer mended by the fallback", 5000),
        {0, 1, 1, 1}, 5000, 2);
    gen(label("r = (0, 1, 2, 1), c = -r: wrong look-ahead answer mended by the fallback", 5000),
        {0, 1, 2, 1}, 5000, 2);
    {
        // The upper shift with a small random first column: no leading block
        // of T is well conditioned.
        std::mt19937_64 rng(3);
        const std::size_t n = 300;
        Vec c = vt::uniform(n, -1e-3, 1e-3, rng);
        c[0] = 0;
        v.push_back({label("upper shift r = (0, 1, 0, ...), c small random", n), true,
                     vt::banded({0, 1}, n), c, -1});
    }
    return v;
}

class CheckedReproducer : public ::testing::TestWithParam<Reproducer> {};

// b = T ones, exact: the checked x is ones to the accuracy above, eta at
// most the threshold, and the path the one the case takes where the
// look-ahead's own answer fails the check.
TEST_P(CheckedReproducer, MendedToTheAccuracyOfDenseLu)
{
    const Reproducer& k = GetParam();
    const std::size_t n = k.r.size();
    const Vec b = times_ones(k.r, k.c);
    const Vec ones(n, 1.0);
    const vt::Checked got = vt::solve_checked(k.r, k.c, b, 10, k.general);
    ASSERT_EQ(got.info, 0);
    EXPECT_LE(got.eta, kThreshold);
    expect_eta_of_x(k.r, k.c, b, got);
    // The fallback's x is refined past the threshold, to the few eps that a
    // backward stable solve reaches.
    if (got.path == 2) {
        EXPECT_LE(got.eta, 16 * kEps);
    }

    // Whether the look-ahead's answer passes depends on the BLAS, whose sums
    // the recursion takes in its own order: the few cases near the threshold
    // come back on path 0 with some, and then they are the first solve's.
    const vt::Solved first = first_solve(k.r, k.c, b, 10, k.general);
    const double first_error = backward_error(k.r, k.c, b, first.x);
    if (got.path == 0) {
        EXPECT_LE(first_error, 1.01 * kThreshold);
        EXPECT_TRUE(vt::same_bits(got.x, first.x));
    } else {
        EXPECT_GT(first_error, 0.99 * kThreshold);
        if (k.path >= 0)
            EXPECT_EQ(got.path, k.path);
        else
            EXPECT_TRUE(got.path == 1 || got.path == 2) << "path " << got.path;
    }
    EXPECT_EQ(got.nlook, first.nlook);
    EXPECT_TRUE(vt::same_bits({got.cond1, got.cond2}, {first.cond1, first.cond2}));

    const double err = vt::relative_error(got.x, ones);
    if (n <= 200) {
        EXPECT_LE(err, 1e3 * vt::dense_cond(k.r, k.c) * kEps);
    } else {
        const double lu = vt::relative_error(vt::lu_solve(vt::toeplitz(k.r, k.c), b), ones);
        EXPECT_LE(err, kLuFactor * lu + 1e3 * kEps) << "dense LU's error " << lu;
    }
}

INSTANTIATE_TEST_SUITE_P(Checked, CheckedReproducer, ::testing::ValuesIn(reproducers()),
                         [](const ::testing::TestParamInfo<Reproducer>& i) {
                             // The case's name, in the characters a test name takes.
                             std::string id = std::to_string(i.index) + "_";
                             for (char ch : i.param.name)
                                 id += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return id;
                         });

// ---------------------------------------------------------------------------
// Triangular and nearly triangular T, cond(T) 1e10 to 1e31: no look-ahead
// answer, checked or not, is accurate in general; the checked x must be
// backward stable, and for a triangular T no worse than backslash's
// substitution plus 1e-12.

// Back substitution with the upper triangular T of first row r.
Vec upper_substitution(const Vec& r, const Vec& b)
{
    const std::size_t n = b.size();
    Vec x = b;
    for (std::size_t i = n; i-- > 0;) {
        long double s = x[i];
        for (std::size_t j = i + 1; j < n; ++j)
            s -= static_cast<long double>(r[j - i]) * x[j];
        x[i] = static_cast<double>(s / r[0]);
    }
    return x;
}

TEST(Checked, TriangularAsAccurateAsBackslashAndDramadahBackwardStable)
{
    struct Case {
        std::string name;
        Vec r, c;
        bool triangular;
    };
    std::vector<Case> cases;
    for (std::size_t n : {30, 60, 100}) {
        // gallery('triw', n): 1 on the diagonal, -1 above it.
        Vec r(n, -1.0), c(n, 0.0);
        r[0] = c[0] = 1;
        cases.push_back({label("gallery('triw')", n), r, c, true});
        // gallery('dramadah', n, 2): upper triangular, first row
        // (1, 1, 0, 1, 0, 1, ...).
        Vec r2(n, 0.0), c2(n, 0.0);
        r2[0] = r2[1] = c2[0] = 1;
        for (std::size_t j = 3; j < n; j += 2)
            r2[j] = 1;
        cases.push_back({label("gallery('dramadah', n, 2)", n), r2, c2, true});
        // gallery('dramadah', n): first row (1, 1, 0, 1, 0, ...), first
        // column 1 except at positions 2, 3 (mod 4), counted from 1.
        Vec r3(n, 0.0), c3(n, 1.0);
        r3[0] = r3[1] = r3[3] = 1;
        for (std::size_t i = 1; i < n; i += 4) {
            c3[i] = 0;
            if (i + 1 < n)
                c3[i + 1] = 0;
        }
        cases.push_back({label("gallery('dramadah', n)", n), r3, c3, false});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t n = k.r.size();
        const Vec b = times_ones(k.r, k.c);
        const Vec ones(n, 1.0);
        const vt::Checked got = vt::solve_checked(k.r, k.c, b, 10, true);
        ASSERT_EQ(got.info, 0);
        EXPECT_LE(got.eta, kThreshold);
        EXPECT_NE(got.path, 3);
        expect_eta_of_x(k.r, k.c, b, got);
        // A triangular T is solved by substitution, as backslash solves it.
        // The full dramadah matrix (cond(T) about 1e17 at n = 100) is only
        // held to a backward error: dense LU happens to solve it exactly in
        // integers, which no O(n^2) method through Fourier transforms does.
        if (k.triangular) {
            EXPECT_LE(vt::relative_error(got.x, ones),
                      vt::relative_error(upper_substitution(k.r, b), ones) + 1e-12);
        }
    }
}

// ---------------------------------------------------------------------------
// Well-conditioned systems: the first answer passes, and it is dsytep's or
// dgetep's to the bit.

TEST(Checked, WellConditionedPassesAtOnceWithTheFirstSolveBits)
{
    std::mt19937_64 rng(11);
    for (std::size_t n : {1, 2, 17, 300}) {
        for (bool general : {false, true}) {
            SCOPED_TRACE(label(general ? "general, diagonally dominant" : "symmetric, "
                                                                          "diagonally dominant",
                               n));
            Vec r = vt::uniform(n, -1, 1, rng), c = general ? vt::uniform(n, -1, 1, rng) : r;
            for (std::size_t k = 1; k < n; ++k) {
                r[k] /= static_cast<double>(k * k);
                c[k] /= static_cast<double>(k * k);
            }
            r[0] = c[0] = 4;
            const Vec b = vt::uniform(n, -1, 1, rng);
            for (Index pmax : {1, 10}) {
                const vt::Checked got = vt::solve_checked(r, c, b, pmax, general);
                const vt::Solved first = first_solve(r, c, b, pmax, general);
                ASSERT_EQ(got.info, 0);
                EXPECT_EQ(got.path, 0);
                EXPECT_TRUE(vt::same_bits(got.x, first.x));
                EXPECT_TRUE(vt::same_bits({got.cond1, got.cond2}, {first.cond1, first.cond2}));
                EXPECT_EQ(got.nlook, first.nlook);
                expect_eta_of_x(r, c, b, got);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Scaling.

// Defining vectors times 2^j and b times 2^k, no entry leaving the normal
// range: x is the unscaled x times 2^(k - j), bit for bit, with the same eta
// and path, for a system that passes at once and one that needs the
// fallback.
TEST(Checked, PowerOfTwoScalingIsExact)
{
    std::mt19937_64 rng(12);
    const std::size_t n = 60;
    Vec dense = vt::uniform(n, -1, 1, rng);
    for (std::size_t k = 1; k < n; ++k)
        dense[k] /= static_cast<double>(k);
    dense[0] = 3;
    const Vec band = vt::banded({0, 1, 2, 1}, n);
    const Vec b = vt::uniform(n, 0.5, 1, rng);
    struct System {
        const char* name;
        Vec r, c;
        bool general;
    };
    const System systems[] = {
        {"dense symmetric, path 0", dense, dense, false},
        {"(0, 1, 2, 1) symmetric, fallback", band, band, false},
        {"r = (0, 1, 2, 1), c = -r, fallback", band, negated(band), true},
    };
    const int exps[] = {-900, -600, 0, 300, 600, 900};
    for (const System& s : systems) {
        const vt::Checked base = vt::solve_checked(s.r, s.c, b, 10, s.general);
        ASSERT_EQ(base.info, 0);
        for (int j : exps)
            for (int k : exps) {
                if (std::abs(k - j) > 900)
                    continue;  // x would leave the normal range
                SCOPED_TRACE(std::string(s.name) + ": j = " + std::to_string(j)
                             + ", k = " + std::to_string(k));
                Vec r = s.r, c = s.c, bk = b;
                for (double& e : r)
                    e = std::ldexp(e, j);
                for (double& e : c)
                    e = std::ldexp(e, j);
                for (double& e : bk)
                    e = std::ldexp(e, k);
                const vt::Checked got = vt::solve_checked(r, c, bk, 10, s.general);
                ASSERT_EQ(got.info, 0);
                Vec want = base.x;
                for (double& e : want)
                    e = std::ldexp(e, k - j);
                EXPECT_TRUE(vt::same_bits(got.x, want));
                EXPECT_TRUE(vt::same_bits({got.eta}, {base.eta}));
                EXPECT_EQ(got.path, base.path);
            }
    }
}

// t(1) = 2, t(k) = 3 randn / k^2, n = 500, scaled by 1e160, 1e-160 and
// 1e-170, where the look-ahead's squares and inverses would overflow or
// underflow unscaled: solved as accurately as at scale 1.
TEST(Checked, FarFromOneSolvedAccurately)
{
    std::mt19937_64 rng(13);
    std::normal_distribution<double> g;
    const std::size_t n = 500;
    Vec t(n);
    t[0] = 2;
    for (std::size_t k = 1; k < n; ++k)
        t[k] = 3 * g(rng) / static_cast<double>((k + 1) * (k + 1));
    const Vec b = vt::uniform(n, -1, 1, rng);
    for (double scale : {1.0, 1e160, 1e-160, 1e-170}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Vec ts = t;
        for (double& e : ts)
            e *= scale;
        const Vec lu = vt::lu_solve(vt::toeplitz(ts, ts), b);
        const vt::Checked got = vt::solve_checked(ts, ts, b, 10, false);
        ASSERT_EQ(got.info, 0);
        EXPECT_LE(got.eta, kThreshold);
        EXPECT_NE(got.path, 3);
        EXPECT_LE(vt::relative_error(got.x, lu), 1e3 * vt::dense_cond(t, t) * kEps);
    }
}

// b far below 1 is scaled up to [1, 2), and T, whose middle row is all
// subnormal, is singular to working precision: the scaled solution is near
// the overflow threshold and ||T|| ||x|| is not finite. The backward error
// is still that of x (found by the fuzz target, where eta came back 0 for
// an x with a backward error of 0.56, on path 0).
TEST(Checked, BackwardErrorWhereTheNormsProductOverflows)
{
    const Vec t = {0x1.0001cp-1019, 0x0.04032p-1022, 0x0.04037p-1022, 0x1.2p+4, 0x1.7p+4};
    const Vec b = {0x0.000403p-1022, 0, 0, 0, 0};
    const vt::Checked got = vt::solve_checked(t, t, b, 3, false);
    ASSERT_EQ(got.info, 0);
    EXPECT_GT(got.eta, 0.0);
    expect_eta_of_x(t, t, b, got);
    if (got.eta > kThreshold) {
        EXPECT_EQ(got.path, 3);
    }
}

// ---------------------------------------------------------------------------
// The fallback's storage.

struct Ledger {
    bool fail = false;
    std::atomic<int> obtained{0}, released{0};
};

void* ledger_obtain(std::size_t bytes, void* context)
{
    Ledger* l = static_cast<Ledger*>(context);
    if (l->fail)
        return nullptr;
    void* p = std::malloc(bytes);
    if (p)
        ++l->obtained;
    return p;
}

void ledger_release(void* p, void* context)
{
    ++static_cast<Ledger*>(context)->released;
    std::free(p);
}

// A system that needs the fallback, with an allocator that refuses: info 3,
// path 3, x the best solution before (its eta, no larger than the
// look-ahead's), nothing obtained; with one that grants: every obtain
// released, once; a system that passes at once obtains nothing.
TEST(Checked, FallbackStorageFailureKeepsTheBestBefore)
{
    struct Case {
        const char* name;
        Vec r, c;
        bool general;
        bool needs_fallback;
    };
    const Vec band = vt::banded({0, 1, 2, 1}, 200);
    const Vec easy = vt::banded({4, 1, 0.5}, 200);
    const Case cases[] = {
        {"(0, 1, 2, 1) symmetric, n = 200", band, band, false, true},
        {"r = (0, 1, 2, 1), c = -r, n = 200", band, negated(band), true, true},
        {"(4, 1, 0.5) symmetric, passes at once", easy, easy, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Vec b = times_ones(k.r, k.c);
        Ledger refuse;
        refuse.fail = true;
        const velkard::Allocator none = {ledger_obtain, ledger_release, &refuse};
        const vt::Checked failed = vt::solve_checked(k.r, k.c, b, 10, k.general, none);
        EXPECT_EQ(refuse.released.load(), 0);
        Ledger grant;
        const velkard::Allocator counted = {ledger_obtain, ledger_release, &grant};
        const vt::Checked ok = vt::solve_checked(k.r, k.c, b, 10, k.general, counted);
        EXPECT_EQ(grant.obtained.load(), grant.released.load());
        ASSERT_EQ(ok.info, 0);
        if (!k.needs_fallback) {
            EXPECT_EQ(grant.obtained.load(), 0);
            EXPECT_EQ(failed.info, 0);
            EXPECT_TRUE(vt::same_bits(failed.x, ok.x));
            continue;
        }
        EXPECT_GE(grant.obtained.load(), 1);
        EXPECT_EQ(ok.path, 2);
        EXPECT_EQ(failed.info, 3);
        EXPECT_EQ(failed.path, 3);
        EXPECT_GT(failed.eta, kThreshold);
        expect_eta_of_x(k.r, k.c, b, failed);
        const vt::Solved first = first_solve(k.r, k.c, b, 10, k.general);
        EXPECT_LE(failed.eta, backward_error(k.r, k.c, b, first.x) * (1 + 1e-6) + kEtaSlack);
        EXPECT_TRUE(vt::same_bits({failed.cond1, failed.cond2}, {ok.cond1, ok.cond2}));
        EXPECT_EQ(failed.nlook, ok.nlook);
    }
}

// ---------------------------------------------------------------------------
// Threads: no state is shared, so systems solved side by side give the bits
// of sequential runs, fallback cases included.

TEST(Checked, ConcurrentSolvesGiveSequentialBits)
{
    struct System {
        Vec r, c, b;
        bool general;
    };
    std::vector<System> systems;
    std::mt19937_64 rng(14);
    for (std::size_t n : {50, 79, 200}) {
        const Vec t = vt::banded({0, -1, -2, -1}, n);
        systems.push_back({t, t, times_ones(t, t), false});
        const Vec r = vt::banded({0, 1, 2, 1}, n);
        systems.push_back({r, negated(r), vt::uniform(n, -1, 1, rng), true});
        Vec d = vt::uniform(n, -1, 1, rng);
        d[0] = 4;
        systems.push_back({d, d, vt::uniform(n, -1, 1, rng), false});
    }
    std::vector<vt::Checked> sequential;
    for (const System& s : systems)
        sequential.push_back(vt::solve_checked(s.r, s.c, s.b, 10, s.general));

    const int threads = 4;
    std::vector<std::vector<vt::Checked>> side(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < systems.size(); ++i) {
                    // Each thread starts at its own system.
                    const System& s = systems[(i + size(k)) % systems.size()];
                    side[size(k)].push_back(vt::solve_checked(s.r, s.c, s.b, 10, s.general));
                }
        });
    for (std::thread& t : pool)
        t.join();
    for (int k = 0; k < threads; ++k)
        for (std::size_t m = 0; m < side[size(k)].size(); ++m) {
            const std::size_t i = (m % systems.size() + size(k)) % systems.size();
            const vt::Checked& a = side[size(k)][m];
            const vt::Checked& want = sequential[i];
            EXPECT_TRUE(vt::same_bits(a.x, want.x)) << "thread " << k << ", system " << i;
            EXPECT_TRUE(vt::same_bits({a.eta, a.cond1, a.cond2}, {want.eta, want.cond1, want.cond2}));
            EXPECT_EQ(a.path, want.path);
            EXPECT_EQ(a.info, want.info);
        }
}

// ---------------------------------------------------------------------------
// Failures of the first solve: info 1 and 2 write neither eta nor path;
// info 1 leaves x unwritten too, info 2 leaves the look-ahead's x.

TEST(Checked, FailuresLeaveEtaAndPathUnwritten)
{
    struct Case {
        const char* name;
        bool general;
        Vec r, c, b;
        Index pmax, info;
    };
    const Case cases[] = {
        {"n = 0", false, {}, {}, {}, 10, 1},
        {"pmax = 0", false, {2, 1}, {2, 1}, {1, 1}, 0, 1},
        {"general, pmax = -1", true, {2, 1}, {2, 3}, {1, 1}, -1, 1},
        {"zero diagonal, n = 1", false, {0}, {0}, {1}, 10, 2},
        {"general, classical, zero diagonal", true, {0, 1}, {0, 1}, {1, 2}, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const vt::Checked got = vt::solve_checked(k.r, k.c, k.b, k.pmax, k.general);
        EXPECT_EQ(got.info, k.info);
        EXPECT_TRUE(vt::same_bits({got.eta}, {vt::kSentinel}));
        EXPECT_EQ(got.path, -99);
        if (k.info == 1) {
            EXPECT_TRUE(vt::same_bits(got.x, Vec(k.b.size(), vt::kSentinel)));
        }
        if (k.info == 2 && k.pmax >= 1) {
            const vt::Solved first = first_solve(k.r, k.c, k.b, k.pmax, k.general);
            EXPECT_TRUE(vt::same_bits(got.x, first.x));
        }
    }
}

} // namespace
