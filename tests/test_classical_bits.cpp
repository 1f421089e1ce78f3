// The classical recursions dsytcl and dgetcl give bit for bit the results of
// their formulas evaluated the plain way: x, y (and z) advanced by loops of
// length k with the new y (and z) staged in a separate area. The engines
// update y and z in place, pair by pair, which must change no bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "../kernels/blas.h"
#include "../kernels/util.h"
#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

using velkard::at;

// Every field starts at a sentinel, so an entry that one run leaves unwritten matches only if the
// other run leaves it unwritten too. That puts the partial results of a failed run under the same
// comparison as those of a complete one.
struct Out {
    Vec x, sigma;
    double cond1 = kSentinel, cond2 = kSentinel;
    Index info = -99;
};

// dsytcl evaluated the plain way, with the staging area ynew.
Out staged_sytcl(const Vec& t, const Vec& b, Index job)
{
    const Index nn = static_cast<Index>(t.size());
    Out o;
    o.x.assign(t.size(), kSentinel);
    o.sigma.assign(t.size(), kSentinel);
    Vec yv(t.size(), kSentinel), ynewv(t.size(), kSentinel);
    double* x = o.x.data();
    double* y = yv.data();
    double* ynew = ynewv.data();
    double* sigma = o.sigma.data();
    const double* tp = t.data();
    o.info = 0;
    const auto fail = [&]() {
        // The return that follows each call skips the last lines, so cond1 and cond2 keep their
        // sentinels, x keeps what was computed so far, and sigma is zeroed only if job asked for
        // it.
        o.info = 2;
        if (job != 0)
            for (Index i = 1; i <= nn; ++i)
                at(sigma, i) = 0.0;
    };
    if (at(tp, 1) == 0.0) {
        fail();
        return o;
    }
    // The accessor at counts from 1, while b[k] counts from 0 and is therefore the right-hand side
    // of equation k + 1.
    at(x, 1) = b[0] / at(tp, 1);
    double e1 = std::fabs(at(tp, 1));
    double smin = e1;
    if (job != 0)
        at(sigma, 1) = e1;
    Index k = 1;
    // At the top of each pass x(1..k) solves the leading system of order k for b, and y(1..k)
    // solves the same matrix for -t(2..k+1). The pivot delta is t(1) plus the products t(i+1)
    // y(i). For t = (2, 1), y(1) = -0.5 and delta = 1.5.
    if (nn > 1) {
        at(y, 1) = -(at(tp, 2) / at(tp, 1));
        double delta = at(y, 1) * at(tp, 2) + at(tp, 1);
        while (k < nn) {
            const Index imax = velkard::idamax(k, y, 1);
            // This estimate goes with order k + 1. For t = (2, 1) it is 1.5 / max(0.25, 1) = 1.5,
            // below the starting 2, so smin becomes 1.5 and both cond1 and cond2 end as 3 / 1.5 =
            // 2.
            e1 = std::fabs(delta) / velkard::dmax(at(y, imax) * at(y, imax), 1.0);
            if (e1 < smin)
                smin = e1;
            // The last pass advances x alone: with k = nn - 1 there is no t(k + 2) to read, and no
            // later step would use a longer y.
            const bool more = k + 1 < nn;
            // The increment -1 walks x from its far end, as BLAS defines it. For k = 2 the sum is
            // t(2) x(2) + t(3) x(1), the known part of row 3.
            const double ex = b[k] - velkard::ddot(k, tp + 1, 1, x, -1);
            double g = 0.0;
            if (more)
                g = -at(tp, k + 2) - velkard::ddot(k, tp + 1, 1, y, -1);
            // The test must stand before the divisions by delta. With t = (1, 1), y(1) = -1 and
            // delta = 0, so the run ends with info 2 and x(1) = b[0] in place.
            if (delta == 0.0) {
                fail();
                return o;
            }
            const double mu = ex / delta;
            double gamma = 0.0;
            if (more)
                gamma = g / delta;
            // x needs the y of order k, so it is advanced before y changes.
            for (Index i = 1; i <= k; ++i)
                at(x, i) = mu * at(y, k + 1 - i) + at(x, i);
            if (more) {
                // Entry i reads y(k + 1 - i), which a plain loop writing into y would already have
                // replaced in its second half: for k = 2, y(2) needs the old y(1).
                for (Index i = 1; i <= k; ++i)
                    at(ynew, i) = gamma * at(y, k + 1 - i) + at(y, i);
                for (Index i = 1; i <= k; ++i)
                    at(y, i) = at(ynew, i);
            }
            k = k + 1;
            at(x, k) = mu;
            // After the increment this condition equals more, so gamma and g hold computed values
            // here and not their initial zeros.
            if (k < nn) {
                at(y, k) = gamma;
                delta = delta - g * gamma;
            }
            if (job != 0)
                at(sigma, k) = e1;
        }
    }
    const double a = velkard::dasum(nn, tp, 1);
    o.cond1 = a / smin;
    o.cond2 = a / e1;
    return o;
}

// dgetcl evaluated the plain way, with the staging areas ynew and znew.
Out staged_getcl(const Vec& r, const Vec& c, const Vec& b, Index job)
{
    const Index nn = static_cast<Index>(r.size());
    Out o;
    o.x.assign(r.size(), kSentinel);
    o.sigma.assign(r.size(), kSentinel);
    Vec yv(r.size(), kSentinel), zv(r.size(), kSentinel);
    Vec ynewv(r.size(), kSentinel), znewv(r.size(), kSentinel);
    double* x = o.x.data();
    double* y = yv.data();
    double* z = zv.data();
    double* ynew = ynewv.data();
    double* znew = znewv.data();
    double* sigma = o.sigma.data();
    const double* rp = r.data();
    const double* cp = c.data();
    o.info = 0;
    const auto fail = [&]() {
        o.info = 2;
        if (job != 0)
            for (Index i = 1; i <= nn; ++i)
                at(sigma, i) = 0.0;
    };
    // The diagonal is taken from r(1) throughout the recursion; c(1) enters only the sum for cond1
    // and cond2 at the end.
    if (at(rp, 1) == 0.0) {
        fail();
        return o;
    }
    at(x, 1) = b[0] / at(rp, 1);
    double e1 = std::fabs(at(rp, 1));
    double smin = e1;
    if (job != 0)
        at(sigma, 1) = e1;
    Index k = 1;
    if (nn > 1) {
        // y belongs to the transposed leading matrix with right-hand side -r(2..k+1), z to the
        // matrix itself with -c(2..k+1). For r = (2, 1) and c = (2, 3), y(1) = -0.5, z(1) = -1.5
        // and delta = 3 * -0.5 + 2 = 0.5.
        at(y, 1) = -(at(rp, 2) / at(rp, 1));
        at(z, 1) = -(at(cp, 2) / at(rp, 1));
        double delta = at(cp, 2) * at(y, 1) + at(rp, 1);
        while (k < nn) {
            const double my = std::fabs(at(y, velkard::idamax(k, y, 1)));
            const double mz = std::fabs(at(z, velkard::idamax(k, z, 1)));
            // For the same r and c the divisor is max(0.5, 1, 1.5, 0.75) = 1.5, which gives e1 =
            // 1/3.
            e1 = std::fabs(delta)
                 / velkard::dmax(velkard::dmax(velkard::dmax(my, 1.0), mz), my * mz);
            if (e1 < smin)
                smin = e1;
            const bool more = k + 1 < nn;
            const double ex = b[k] - velkard::ddot(k, cp + 1, 1, x, -1);
            double gy = 0.0;
            double gz = 0.0;
            if (more) {
                gy = -at(rp, k + 2) - velkard::ddot(k, rp + 1, 1, y, -1);
                gz = -at(cp, k + 2) - velkard::ddot(k, cp + 1, 1, z, -1);
            }
            if (delta == 0.0) {
                fail();
                return o;
            }
            const double mu = ex / delta;
            double cy = 0.0;
            double cz = 0.0;
            if (more) {
                cy = gy / delta;
                cz = gz / delta;
            }
            for (Index i = 1; i <= k; ++i)
                at(x, i) = mu * at(y, k + 1 - i) + at(x, i);
            if (more) {
                // Each vector is advanced with the other's old entries in reverse, so both new
                // ones must be complete before either is copied back.
                for (Index i = 1; i <= k; ++i) {
                    at(ynew, i) = cy * at(z, k + 1 - i) + at(y, i);
                    at(znew, i) = cz * at(y, k + 1 - i) + at(z, i);
                }
                for (Index i = 1; i <= k; ++i) {
                    at(y, i) = at(ynew, i);
                    at(z, i) = at(znew, i);
                }
            }
            k = k + 1;
            at(x, k) = mu;
            if (k < nn) {
                at(y, k) = cy;
                at(z, k) = cz;
                // gz * cy is the same number in exact arithmetic but may round differently, so the
                // choice of factors matters to a comparison by bits.
                delta = delta - gy * cz;
            }
            if (job != 0)
                at(sigma, k) = e1;
        }
    }
    const double a = velkard::dmax(velkard::dasum(nn, rp, 1), velkard::dasum(nn, cp, 1));
    o.cond1 = a / smin;
    o.cond2 = a / e1;
    return o;
}

// The work areas go in filled with sentinels and are not compared afterwards. Since info starts at
// -99, a match with the staged run requires dsytcl to write it, on success as well.
Out engine_sytcl(const Vec& t, const Vec& b, Index job)
{
    const Index n = static_cast<Index>(t.size());
    Out o;
    o.x.assign(t.size(), kSentinel);
    o.sigma.assign(t.size(), kSentinel);
    Vec ynew(t.size(), kSentinel), y(t.size(), kSentinel);
    dsytcl(&n, t.data(), b.data(), &job, ynew.data(), y.data(), o.x.data(),
           &o.cond1, &o.cond2, o.sigma.data(), &o.info);
    return o;
}

// Unlike dsytcl, dgetcl is given a staging area of 2n entries, room for a new y and a new z.
Out engine_getcl(const Vec& r, const Vec& c, const Vec& b, Index job)
{
    const Index n = static_cast<Index>(r.size());
    Out o;
    o.x.assign(r.size(), kSentinel);
    o.sigma.assign(r.size(), kSentinel);
    Vec ynew(2 * r.size(), kSentinel), y(r.size(), kSentinel), z(r.size(), kSentinel);
    dgetcl(&n, r.data(), c.data(), b.data(), &job, ynew.data(), y.data(),
           z.data(), o.x.data(), &o.cond1, &o.cond2, o.sigma.data(), &o.info);
    return o;
}

// The two condition estimates are wrapped in a Vec so that they are compared by bits like the
// arrays.
bool same(const Out& a, const Out& b)
{
    return vt::same_bits(a.x, b.x) && vt::same_bits(a.sigma, b.sigma)
           && vt::same_bits(Vec{a.cond1, a.cond2}, Vec{b.cond1, b.cond2})
           && a.info == b.info;
}

// A first row or column of n entries: decaying, plain uniform, small
// integers (so that pivots cancel exactly) or with a tiny diagonal.
Vec row(Index n, int kind, std::mt19937_64& rng)
{
    // All n numbers are drawn before kind is looked at, so the kind changes how they are shaped,
    // not how many are requested.
    Vec v = vt::uniform(static_cast<std::size_t>(n), -1.0, 1.0, rng);
    for (Index i = 0; i < n; ++i) {
        if (kind == 0)
            v[i] /= static_cast<double>((i + 1) * (i + 1));
        else if (kind == 2)
            v[i] = std::round(2.0 * v[i]);
    }
    // The diagonal is nonzero for every kind: integers from -2 to 2 become 1 to 5, for example. A
    // failure in these tests thus comes from a later pivot, as with r = (2, 2), where delta = 2 -
    // 2 = 0.
    v[0] = kind == 3 ? 1e-12 : (kind == 0 ? 2.0 : v[0] + 3.0);
    return v;
}

struct Case {
    std::string name;
    Index n;
    int kind;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of a
// dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClassicalBits : public ::testing::TestWithParam<Case> {};

TEST_P(ClassicalBits, InPlaceUpdateChangesNoBit)
{
    const Case& c = GetParam();
    // The seed depends on the case alone, so a case draws the same data whether it runs by itself
    // or with the others.
    std::mt19937_64 rng(1234 + static_cast<unsigned>(c.n) * 7 + static_cast<unsigned>(c.kind));
    for (int trial = 0; trial < 8; ++trial) {
        const Vec r = row(c.n, c.kind, rng);
        // Over the 8 trials the column takes each of the four kinds twice, while the row keeps the
        // kind of the case.
        Vec col = row(c.n, (c.kind + trial) % 4, rng);
        // Row and column share the diagonal entry of T.
        col[0] = r[0];
        const Vec b = vt::uniform(static_cast<std::size_t>(c.n), -1.0, 1.0, rng);
        // With job 0 sigma must come back with its sentinels intact, even after a zero pivot,
        // because the staged run does not touch it then.
        for (Index job : {0, 1}) {
            EXPECT_TRUE(same(engine_sytcl(r, b, job), staged_sytcl(r, b, job)))
                << "dsytcl, trial " << trial << ", job " << job;
            EXPECT_TRUE(same(engine_getcl(r, col, b, job), staged_getcl(r, col, b, job)))
                << "dgetcl, trial " << trial << ", job " << job;
        }
    }
}

// Orders 1 to 4 and odd and even orders around them cover the middle entry
// of an odd-length pass and the last step that advances x alone.
INSTANTIATE_TEST_SUITE_P(
    Engines, ClassicalBits,
    ::testing::Values(Case{"n1_decaying", 1, 0}, Case{"n2_decaying", 2, 0},
                      Case{"n3_uniform", 3, 1}, Case{"n4_integers", 4, 2},
                      Case{"n5_integers", 5, 2}, Case{"n17_tiny_diagonal", 17, 3},
                      Case{"n64_decaying", 64, 0}, Case{"n101_uniform", 101, 1},
                      Case{"n300_integers", 300, 2}, Case{"n777_decaying", 777, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

} // namespace
