// The shared pass of the 1-by-1 step (kernels/advance.h) against the plain
// loops that state its formulas on vectors stored forwards, with the new
// vectors staged apart; the largest magnitude it folds in against idamax as
// the reference BLAS defines it; and the return of x to natural order.
// Every comparison is bit for bit: the pass must give every entry the
// product and the sum of its formula, whatever the storage and the order in
// which it visits the entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../kernels/advance.h"
#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Entry i (1-based) of a vector stored forwards.
double& e(Vec& v, Index i) { return v[static_cast<std::size_t>(i - 1)]; }
double e(const Vec& v, Index i) { return v[static_cast<std::size_t>(i - 1)]; }

// ynew(i) := g*u(k+1-i) + y(i) for i = 1..k, from the old u and y; x
// advances by the same formula, staged(x, y, mu).
Vec staged(const Vec& y, const Vec& u, double g)
{
    const Index k = static_cast<Index>(y.size());
    Vec ynew(y.size());
    for (Index i = 1; i <= k; ++i)
        e(ynew, i) = g * e(u, k + 1 - i) + e(y, i);
    return ynew;
}

// The largest |v(i)| over the entries that are not NaN, 0 if none.
double plain_amax(const Vec& v)
{
    double top = 0.0;
    for (double a : v)
        if (std::fabs(a) > top)
            top = std::fabs(a);
    return top;
}

// idamax(k, v, 1) of the reference BLAS: the first index of the largest
// |v(i)|, starting at v(1) and moving only to a strictly larger magnitude.
Index idamax_reference(const Vec& v)
{
    std::size_t imax = 0;
    double dmax = std::fabs(v[0]);
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > dmax) {
            imax = i;
            dmax = std::fabs(v[i]);
        }
    return static_cast<Index>(imax + 1);
}

double idamax_entry(const Vec& v) { return e(v, idamax_reference(v)); }

// A vector stored backwards in a buffer with sentinels on both sides, so
// that a test sees any write outside the k entries.
constexpr Index kPad = 5;

struct Stored {
    Vec buf;
    Index k;

    explicit Stored(const Vec& v)
        : buf(v.size() + 2 * kPad, kSentinel), k(static_cast<Index>(v.size()))
    {
        velkard::Backward b = back();
        for (Index i = 1; i <= k; ++i)
            velkard::at(b, i) = e(v, i);
    }
    velkard::Backward back() { return velkard::Backward{buf.data() + kPad + k}; }
    double* from() { return back().from(k); }
    Vec forwards()
    {
        Vec v(static_cast<std::size_t>(k));
        for (Index i = 1; i <= k; ++i)
            e(v, i) = velkard::at(back(), i);
        return v;
    }
    bool pads_untouched() const
    {
        for (Index i = 0; i < kPad; ++i)
            if (!vt::same_bits({buf[static_cast<std::size_t>(i)],
                                buf[buf.size() - 1 - static_cast<std::size_t>(i)]},
                               {kSentinel, kSentinel}))
                return false;
        return true;
    }
};

// Orders around the four-entry blocks of the vector loop: pairs that fill
// whole blocks, leave one to three pairs to the scalar loop, with and
// without a middle entry.
const std::vector<Index> kOrders = {1,  2,  3,  4,  5,  7,  8,  9,  10, 15, 16,
                                    17, 18, 23, 24, 25, 31, 33, 64, 65, 101};

Vec random_vector(Index k, std::mt19937_64& rng)
{
    return vt::uniform(static_cast<std::size_t>(k), -2.0, 2.0, rng);
}

// Each pass runs on every path of the vector layer, in place and into
// other vectors.
struct Case {
    velkard::Simd path;
    bool in_place;
    std::string name(const char* const (&places)[2]) const
    {
        return std::string(places[in_place ? 0 : 1]) + " on "
               + vt::simd_name(path);
    }
};

std::vector<Case> cases()
{
    std::vector<Case> v;
    for (velkard::Simd path : vt::simd_paths())
        for (bool in_place : {true, false})
            v.push_back({path, in_place});
    return v;
}

const char* const in_place_names[2] = {"in place", "into other vectors"};

class Pass : public ::testing::TestWithParam<Index> {};

// In place (the classical engines) and into another vector (the look-ahead
// engines, whose old y stays for the next search).
TEST_P(Pass, SymmetricGivesEveryEntryItsFormula)
{
    const Index k = GetParam();
    std::mt19937_64 rng(100 + static_cast<unsigned>(k));
    for (int trial = 0; trial < 4; ++trial) {
        const Vec x = random_vector(k, rng), y = random_vector(k, rng);
        const double mu = vt::uniform(1, -3.0, 3.0, rng)[0];
        const double gamma = vt::uniform(1, -1.0, 1.0, rng)[0];
        const Vec xnew = staged(x, y, mu), ynew = staged(y, y, gamma);

        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name(in_place_names));
            const bool in_place = c.in_place;
            Stored xs(x), ys(y), other(random_vector(k, rng));
            Stored& out = in_place ? ys : other;
            const double top = velkard::advance_sy(k, mu, gamma, xs.from(),
                                                   ys.from(), out.from(),
                                                   c.path);
            EXPECT_TRUE(vt::same_bits(xs.forwards(), xnew));
            EXPECT_TRUE(vt::same_bits(out.forwards(), ynew));
            if (!in_place) {
                EXPECT_TRUE(vt::same_bits(ys.forwards(), y));
            }
            EXPECT_TRUE(vt::same_bits({top}, {plain_amax(ynew)}));
            EXPECT_TRUE(xs.pads_untouched() && ys.pads_untouched()
                        && other.pads_untouched());
        }
    }
}

TEST_P(Pass, GeneralGivesEveryEntryItsFormula)
{
    const Index k = GetParam();
    std::mt19937_64 rng(200 + static_cast<unsigned>(k));
    for (int trial = 0; trial < 4; ++trial) {
        const Vec x = random_vector(k, rng), y = random_vector(k, rng),
                  z = random_vector(k, rng);
        const double mu = vt::uniform(1, -3.0, 3.0, rng)[0];
        const double cy = vt::uniform(1, -1.0, 1.0, rng)[0];
        const double cz = vt::uniform(1, -1.0, 1.0, rng)[0];
        // y corrects itself along z reversed, z along y reversed.
        const Vec xnew = staged(x, y, mu), ynew = staged(y, z, cy),
                  znew = staged(z, y, cz);

        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name(in_place_names));
            const bool in_place = c.in_place;
            Stored xs(x), ys(y), zs(z), oy(random_vector(k, rng)),
                oz(random_vector(k, rng));
            Stored& outy = in_place ? ys : oy;
            Stored& outz = in_place ? zs : oz;
            double ytop = kSentinel, ztop = kSentinel;
            velkard::advance_ge(k, mu, cy, cz, xs.from(), ys.from(), zs.from(),
                                outy.from(), outz.from(), ytop, ztop, c.path);
            EXPECT_TRUE(vt::same_bits(xs.forwards(), xnew));
            EXPECT_TRUE(vt::same_bits(outy.forwards(), ynew));
            EXPECT_TRUE(vt::same_bits(outz.forwards(), znew));
            if (!in_place) {
                EXPECT_TRUE(vt::same_bits(ys.forwards(), y));
                EXPECT_TRUE(vt::same_bits(zs.forwards(), z));
            }
            EXPECT_TRUE(vt::same_bits({ytop, ztop},
                                      {plain_amax(ynew), plain_amax(znew)}));
            EXPECT_TRUE(xs.pads_untouched() && ys.pads_untouched()
                        && zs.pads_untouched() && oy.pads_untouched()
                        && oz.pads_untouched());
        }
    }
}

TEST_P(Pass, LastStepAdvancesXAlone)
{
    const Index k = GetParam();
    std::mt19937_64 rng(300 + static_cast<unsigned>(k));
    const Vec x = random_vector(k, rng), y = random_vector(k, rng);
    const double mu = -0.7;
    for (velkard::Simd path : vt::simd_paths()) {
        SCOPED_TRACE(vt::simd_name(path));
        Stored xs(x), ys(y);
        velkard::advance_x(k, mu, xs.from(), ys.from(), path);
        EXPECT_TRUE(vt::same_bits(xs.forwards(), staged(x, y, mu)));
        EXPECT_TRUE(vt::same_bits(ys.forwards(), y));
        EXPECT_TRUE(xs.pads_untouched() && ys.pads_untouched());
    }
}

// The folded maximum stands for idamax over the new y: where the engines
// use it (its square, its magnitude) it must give what the reference
// idamax gives, for NaN entries of the new y at each position (a NaN in
// the old y(i) makes the new y(i) and y(k+1-i) NaN), infinities and a NaN
// coefficient.
TEST_P(Pass, FoldedMaximumIsWhatIdamaxFinds)
{
    const Index k = GetParam();
    std::mt19937_64 rng(400 + static_cast<unsigned>(k));
    struct Variant {
        std::string name;
        Index pos;    // old y(pos) := value, 0 for none
        double value;
        double gamma;
    };
    std::vector<Variant> variants = {{"no NaN", 0, 0.0, 0.5},
                                     {"NaN coefficient", 0, 0.0, kNaN},
                                     {"infinite y(1)", 1, kInf, 0.5},
                                     {"negative NaN y(1)", 1, -kNaN, 0.5}};
    for (Index p = 1; p <= k; ++p)
        variants.push_back({"NaN y(" + std::to_string(p) + ")", p, kNaN, 0.5});
    for (const Variant& v : variants) {
      for (velkard::Simd path : vt::simd_paths()) {
        SCOPED_TRACE(v.name + " on " + vt::simd_name(path));
        Vec x = random_vector(k, rng), y = random_vector(k, rng);
        if (v.pos > 0)
            e(y, v.pos) = v.value;
        const Vec ynew = staged(y, y, v.gamma);
        Stored xs(x), ys(y);
        const double top = velkard::advance_sy(k, 0.25, v.gamma, xs.from(),
                                               ys.from(), ys.from(), path);
        ASSERT_TRUE(vt::same_bits(ys.forwards(), ynew));
        const double peak = velkard::peak(e(ynew, 1), top);
        const double entry = idamax_entry(ynew);
        EXPECT_TRUE(vt::same_bits({peak * peak, std::fabs(peak)},
                                  {entry * entry, std::fabs(entry)}))
            << "peak " << peak << ", idamax entry " << entry;
      }
    }
}

// The dot product of the step from k + 1 as ddot states it,
// sum over p = 0..k of a(2+p) w(k+1-p), with w = v and w(k+1) = last,
// summed in order, and the sum of the magnitudes of its terms.
struct Dot {
    double sum = 0.0, mag = 0.0;
};

Dot next_dot(const Vec& a, const Vec& v, double last)
{
    const Index k = static_cast<Index>(v.size());
    Dot d;
    for (Index p = 0; p <= k; ++p) {
        const double w = p == 0 ? last : e(v, k + 1 - p);
        d.sum = d.sum + e(a, 2 + p) * w;
        d.mag = d.mag + std::fabs(e(a, 2 + p) * w);
    }
    return d;
}

Vec small_integers(Index k, std::mt19937_64& rng)
{
    Vec v(static_cast<std::size_t>(k));
    for (double& a : v)
        a = static_cast<double>(static_cast<int>(rng() % 17) - 8);
    return v;
}

// The passes that also form the next step's dot products: the new vectors
// and maxima bit for bit as the passes without them give them; the dot
// products exact where every sum is (small integers: any order gives the
// exact sum), and otherwise within the error of a sum in any order,
// (k + 1) u of the sum of the magnitudes, taken with a margin of 2; the
// same bits on every path.
TEST_P(Pass, DotsOfTheNextStepComeWithThePass)
{
    const Index k = GetParam();
    const double u = std::ldexp(1.0, -53);
    std::mt19937_64 rng(500 + static_cast<unsigned>(k));
    for (bool integers : {true, false}) {
        SCOPED_TRACE(integers ? "small integers" : "random reals");
        const auto draw = [&](Index m) {
            return integers ? small_integers(m, rng) : random_vector(m, rng);
        };
        const Vec x = draw(k), y = draw(k), z = draw(k);
        const Vec r = draw(k + 2), c = draw(k + 2);
        const double mu = integers ? 3.0 : 0.3, cy = integers ? -2.0 : -0.7,
                     cz = integers ? 1.0 : 0.45;
        const Vec xnew = staged(x, y, mu), ysym = staged(y, y, cy),
                  ygen = staged(y, z, cy), zgen = staged(z, y, cz);
        const Dot sx = next_dot(r, xnew, mu), sy = next_dot(r, ysym, cy);
        const Dot gx = next_dot(c, xnew, mu), gy = next_dot(r, ygen, cy),
                  gz = next_dot(c, zgen, cz);
        const auto close = [&](double got, const Dot& want) {
            if (integers)
                return vt::same_bits({got}, {want.sum});
            return std::fabs(got - want.sum) <= 2.0 * (k + 1) * u * want.mag;
        };
        std::vector<double> first;
        for (const Case& cs : cases()) {
            SCOPED_TRACE(cs.name(in_place_names));
            Stored xs(x), ys(y), other(random_vector(k, rng));
            Stored& out = cs.in_place ? ys : other;
            double dx = kSentinel, dy = kSentinel;
            const double top = velkard::advance_sy_dots(
                k, mu, cy, xs.from(), ys.from(), out.from(), r.data(), dx, dy,
                cs.path);
            EXPECT_TRUE(vt::same_bits(xs.forwards(), xnew));
            EXPECT_TRUE(vt::same_bits(out.forwards(), ysym));
            EXPECT_TRUE(vt::same_bits({top}, {plain_amax(ysym)}));
            EXPECT_TRUE(close(dx, sx) && close(dy, sy))
                << dx << " " << sx.sum << ", " << dy << " " << sy.sum;

            Stored gxs(x), gys(y), gzs(z), oy(random_vector(k, rng)),
                oz(random_vector(k, rng));
            Stored& outy = cs.in_place ? gys : oy;
            Stored& outz = cs.in_place ? gzs : oz;
            double ytop = kSentinel, ztop = kSentinel;
            double ex = kSentinel, ey = kSentinel, ez = kSentinel;
            velkard::advance_ge_dots(k, mu, cy, cz, gxs.from(), gys.from(),
                                     gzs.from(), outy.from(), outz.from(),
                                     r.data(), c.data(), ytop, ztop, ex, ey,
                                     ez, cs.path);
            EXPECT_TRUE(vt::same_bits(gxs.forwards(), xnew));
            EXPECT_TRUE(vt::same_bits(outy.forwards(), ygen));
            EXPECT_TRUE(vt::same_bits(outz.forwards(), zgen));
            EXPECT_TRUE(vt::same_bits({ytop, ztop},
                                      {plain_amax(ygen), plain_amax(zgen)}));
            EXPECT_TRUE(close(ex, gx) && close(ey, gy) && close(ez, gz))
                << ex << " " << gx.sum << ", " << ey << " " << gy.sum << ", "
                << ez << " " << gz.sum;
            EXPECT_TRUE(xs.pads_untouched() && ys.pads_untouched()
                        && other.pads_untouched() && gxs.pads_untouched()
                        && gys.pads_untouched() && gzs.pads_untouched()
                        && oy.pads_untouched() && oz.pads_untouched());

            const std::vector<double> sums = {dx, dy, ex, ey, ez};
            if (first.empty())
                first = sums;
            EXPECT_TRUE(vt::same_bits(sums, first)) << "paths differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, Pass, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<Index>& i) {
                             return "k" + std::to_string(i.param);
                         });

// amax with peak over vectors of one NaN at each position, ties of equal
// magnitude and opposite sign, signed zeros and infinities, in backward
// storage (y(1) at the highest address) as the engines hold them; and iamax,
// which chooses among the estimates, on the same vectors stored forwards.
TEST(Amax, WithPeakIsWhatIdamaxFinds)
{
    std::mt19937_64 rng(7);
    for (Index k : kOrders) {
        std::vector<Vec> cases;
        for (Index p = 0; p <= k; ++p) {
            Vec v = random_vector(k, rng);
            if (p > 0)
                e(v, p) = kNaN;
            cases.push_back(v);
        }
        cases.push_back(Vec(static_cast<std::size_t>(k), -0.0));
        Vec tie = random_vector(k, rng);
        e(tie, k) = 5.0;
        e(tie, (k + 1) / 2) = -5.0;
        cases.push_back(tie);
        Vec inf = random_vector(k, rng);
        e(inf, k) = -kInf;
        cases.push_back(inf);
        Vec nans(static_cast<std::size_t>(k), kNaN);
        if (k > 1)
            e(nans, 1) = 0.5;
        cases.push_back(nans);
        for (const Vec& v : cases) {
            Stored s(v);
            const double top = velkard::amax(k, s.from());
            EXPECT_TRUE(vt::same_bits({top}, {plain_amax(v)}));
            for (velkard::Simd path : vt::simd_paths())
                EXPECT_TRUE(vt::same_bits({velkard::amax(k, s.from(), path)},
                                          {top}))
                    << vt::simd_name(path);
            const double peak = velkard::peak(e(v, 1), top);
            const double entry = idamax_entry(v);
            EXPECT_TRUE(vt::same_bits({peak * peak, std::fabs(peak)},
                                      {entry * entry, std::fabs(entry)}))
                << "k = " << k << ": peak " << peak << ", idamax entry " << entry;
            EXPECT_EQ(velkard::iamax(k, v.data()), idamax_reference(v));
        }
        EXPECT_TRUE(vt::same_bits({velkard::amax_join(1.0, kNaN),
                                   velkard::amax_join(1.0, -3.0),
                                   velkard::amax_join(1.0, 0.5)},
                                  {1.0, 3.0, 1.0}));
    }
}

// The bound that lets an engine skip keeping y before a step holds for
// every finite y, u and c, values that round up, overflow or lie near the
// subnormal range included: ynew(i) = c*u(k+1-i) + y(i), with c appended.
TEST(AmaxBound, CoversThePassForFiniteInputs)
{
    std::mt19937_64 rng(11);
    const std::vector<double> scales = {1.0, 1e-3, 1e150, 1e-300, 1.7e308};
    for (int trial = 0; trial < 3000; ++trial) {
        const Index k = 1 + static_cast<Index>(rng() % 40);
        const double sy = scales[rng() % scales.size()];
        const double su = scales[rng() % scales.size()];
        const double sc = scales[rng() % scales.size()];
        Vec y = random_vector(k, rng), u = random_vector(k, rng);
        for (double& v : y)
            v *= sy / 2;
        for (double& v : u)
            v *= su / 2;
        const double c = vt::uniform(1, -2.0, 2.0, rng)[0] * sc;
        Vec ynew = staged(y, u, c);
        ynew.push_back(c);
        const double bound = velkard::amax_bound(plain_amax(y), c, plain_amax(u));
        EXPECT_TRUE(plain_amax(ynew) <= bound)
            << "k = " << k << ", amax " << plain_amax(ynew) << " > bound " << bound;
    }
    EXPECT_TRUE(std::isnan(velkard::amax_bound(1.0, kNaN, 1.0)));
    EXPECT_EQ(velkard::amax_bound(1.0, 1e308, 1e10), kInf);
}

// The solution stored backwards in the caller's x while an engine runs:
// every order k an engine can stop at (a failure) or finish at, after steps
// of sizes 1, 2 and 3, leaves x(1..k) in natural order and the caller's
// x(k+1..n) as it was, while every step overwrites all of the last k
// positions of keep, as far as the engines may write there at order k.
TEST(BackwardX, FinishLeavesTheCallersEntriesBeyondTheOrder)
{
    const std::vector<std::vector<Index>> patterns = {
        {1}, {2, 1}, {3, 1, 2}, {1, 3, 3, 2}};
    for (Index n = 1; n <= 19; ++n) {
        for (const std::vector<Index>& pattern : patterns) {
            Vec caller(static_cast<std::size_t>(n));
            for (Index i = 1; i <= n; ++i)
                e(caller, i) = 1000.0 + static_cast<double>(i);
            Vec x = caller, keep(static_cast<std::size_t>(n), kSentinel);
            velkard::BackwardX xv(x.data(), n, keep.data());
            velkard::Backward y{keep.data() + n};
            Index k = 0;
            for (std::size_t s = 0; k <= n; ++s) {
                // Stop here: finish a copy.
                Vec xc = x, keepc = keep;
                velkard::BackwardX xcv(xc.data(), n, keepc.data());
                xcv.finish(k);
                for (Index i = 1; i <= n; ++i) {
                    const double want = i <= k ? -static_cast<double>(i) : e(caller, i);
                    EXPECT_EQ(e(xc, i), want)
                        << "n = " << n << ", stopped at k = " << k << ", x(" << i << ")";
                }
                if (k == n)
                    break;
                // The next step: x(k+1..k+l), then y(1..k+l).
                const Index l = std::min(pattern[s % pattern.size()], n - k);
                xv.claim(k, l);
                for (Index j = k + 1; j <= k + l; ++j)
                    velkard::at(xv, j) = -static_cast<double>(j);
                for (Index j = 1; j <= k + l; ++j)
                    velkard::at(y, j) = 0.5 + static_cast<double>(s);
                k += l;
            }
        }
    }
}

} // namespace
