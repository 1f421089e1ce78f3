#include "check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "compare.h"

extern "C" {
double dasum_(const Index* n, const double* x, const Index* incx);
void dgetrf_(const Index* m, const Index* n, double* a, const Index* lda,
             Index* ipiv, Index* info);
void dgecon_(const char* norm, const Index* n, const double* a,
             const Index* lda, const double* anorm, double* rcond,
             double* work, Index* iwork, Index* info, std::size_t norm_len);
}

namespace vf {

namespace {

// Fill outputs before a call, so that a check can see what stayed unwritten.
// The two runs of a case use different values: an output position counts as
// unwritten only when it holds its run's value in both, so that a result
// that happens to equal one of them is not mistaken for an unwritten one.
constexpr double kSentinel = -7.25e300;
constexpr double kSentinel2 = -0x1.5555555555555p+1001;
constexpr Index kIndexSentinel = -77;

// The accuracy invariant: T with an LU condition number below kCondLimit,
// every step of the recursion on a block that it estimated well conditioned
// (cond1 below kCondLimit), inputs of moderate scale, and then the relative
// residual below kResidualLimit. 1e-6 leaves a margin of 1e10 over the unit
// roundoff: room for the growth that a Levinson-type recursion allows beyond
// that of LU. A large cond1 on a well-conditioned T is the method's own
// loss of accuracy, which it reports: the classical recursion meeting a
// nearly singular leading block, or a run of nearly singular leading blocks
// longer than the look-ahead can step over (pmax - 1).
constexpr double kCondLimit = 1e6;
constexpr double kResidualLimit = 1e-6;
// Moderate scale: every entry of T and of b zero or of a magnitude within
// 2^-200 ... 2^200 (NaN and infinities excluded), so that neither the
// products and quotients of the recursion nor x overflow or lose their
// precision to underflow, which the method does not guard against.
const double kScaleLow = std::ldexp(1.0, -200);
const double kScaleHigh = std::ldexp(1.0, 200);

// An array of exactly n doubles in an allocation of its own, so that
// AddressSanitizer sees any access outside it (n = 0 included).
class Buffer {
public:
    Buffer(std::size_t n, double fill) : n_(n), p_(new double[n])
    {
        std::fill(p_.get(), p_.get() + n, fill);
    }
    explicit Buffer(const Vec& v) : n_(v.size()), p_(new double[v.size()])
    {
        std::copy(v.begin(), v.end(), p_.get());
    }
    double* data() { return p_.get(); }
    const double* data() const { return p_.get(); }
    std::size_t size() const { return n_; }
    double operator[](std::size_t i) const { return p_[i]; }
    Vec vec() const { return Vec(p_.get(), p_.get() + n_); }

private:
    std::size_t n_;
    std::unique_ptr<double[]> p_;
};

// Bit comparisons through integers (compare.h), not memcmp: libFuzzer
// intercepts memcmp and would learn the sentinels from it.
using vt::same_bits;

bool same_bits(const Buffer& a, const Vec& b)
{
    return a.size() == b.size() && same_bits(a.data(), b.data(), b.size());
}

// Equal bits, or both NaN: two formulas that agree up to the NaN they give.
bool same_value(double a, double b)
{
    return same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

// Two runs agree on x: at each position the same bits, or each run's
// sentinel (unwritten in both).
bool same_x(const Outcome& a, const Outcome& b)
{
    if (a.x.size() != b.x.size())
        return false;
    for (std::size_t i = 0; i < a.x.size(); ++i)
        if (!same_bits(a.x[i], b.x[i])
            && !(same_bits(a.x[i], a.sentinel) && same_bits(b.x[i], b.sentinel)))
            return false;
    return true;
}

bool untouched(const Buffer& a, std::size_t from, std::size_t to, double fill)
{
    for (std::size_t i = from; i < to; ++i)
        if (!same_bits(a[i], fill))
            return false;
    return true;
}

std::size_t count(Index v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

double dasum(const Vec& v)
{
    const Index n = static_cast<Index>(v.size()), one = 1;
    return dasum_(&n, v.data(), &one);
}

std::string hex(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

void print_vector(std::ostringstream& os, const char* name, const Vec& v)
{
    os << "  " << name << " = {";
    for (std::size_t i = 0; i < v.size(); ++i)
        os << (i ? ", " : "") << hex(v[i]);
    os << "}\n";
}

// The first column of T: c, or t (in r) for the symmetric matrix.
const Vec& column(const SolverCase& c, bool general) { return general ? c.c : c.r; }

// T(i, j), 0-based, for the symmetric (r is t) or the general matrix.
double entry(const SolverCase& c, bool general, std::size_t i, std::size_t j)
{
    return vt::entry(c.r, column(c, general), i, j);
}

// Whether the block look-ahead (pmax >= 3, n >= 2) is built: until it is, the
// entries answer info = 1 there. Decided once, on a system it must solve.
bool block_lookahead_built()
{
    static const bool built = [] {
        const Index n = 2, pmax = 3, job = 0;
        const double t[2] = {2.0, 1.0}, b[2] = {3.0, 3.0};
        std::vector<double> work(count(velkard_lwork(pmax))),
            vwork(count(velkard_lvwork(n, pmax)));
        double x[2], cond1, cond2, sigma;
        Index nlook, info;
        dsytep(&n, t, b, &pmax, &job, work.data(), vwork.data(), x, &cond1, &cond2,
               &nlook, &sigma, &info);
        return info != 1;
    }();
    return built;
}

} // namespace

void fail(const SolverCase& c, bool general, const std::string& what, const char* routine)
{
    std::ostringstream os;
    if (routine == nullptr)
        routine = general ? "dgetep" : "dsytep";
    os << "velkard fuzz: " << routine << ": " << what << "\n"
       << "  n = " << c.n << ", pmax = " << c.pmax << "\n";
    print_vector(os, general ? "r" : "t", c.r);
    if (general)
        print_vector(os, "c", c.c);
    print_vector(os, "b", c.b);
    std::fputs(os.str().c_str(), stderr);
    std::abort();
}

Outcome run_checked(const SolverCase& c, bool general, Index job, double fill,
                    double sentinel, const Outcome* first)
{
    const Index n = c.n, p = c.pmax;
    const std::size_t nn = count(n);
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            fail(c, general, what + " (job = " + std::to_string(job) + ")");
    };

    Buffer r(c.r), b(c.b);
    Buffer col(general ? c.c : Vec());
    // The header's sizes; none for pmax < 1, which the entries must reject
    // without touching a workspace.
    Buffer work(count(velkard_lwork(p)), fill);
    Buffer vwork(count(velkard_lvwork(n, p)), fill);
    Buffer wwork(general ? count(velkard_lvwork(n, p)) : 0, fill);
    Buffer x(nn, sentinel);
    Buffer sigma(job != 0 ? nn : 1, sentinel);
    double cond1 = sentinel, cond2 = sentinel;
    Index nlook = kIndexSentinel, info = kIndexSentinel;

    if (general)
        dgetep(&n, r.data(), col.data(), b.data(), &p, &job, work.data(), vwork.data(),
               wwork.data(), x.data(), &cond1, &cond2, &nlook, sigma.data(), &info);
    else
        dsytep(&n, r.data(), b.data(), &p, &job, work.data(), vwork.data(), x.data(),
               &cond1, &cond2, &nlook, sigma.data(), &info);

    Outcome o;
    o.info = info;
    o.nlook = nlook;
    o.cond1 = cond1;
    o.cond2 = cond2;
    o.x = x.vec();
    o.sigma = sigma.vec();
    o.sentinel = sentinel;

    check(info == 0 || info == 1 || info == 2, "info " + std::to_string(info) + " not in {0, 1, 2}");
    check(same_bits(r, c.r) && same_bits(b, c.b) && (!general || same_bits(col, c.c)),
          "an input was written");

    const bool bad_args = n < 1 || p < 1;
    const bool not_built = p >= 3 && n >= 2 && !block_lookahead_built();
    check((info == 1) == (bad_args || (not_built && info == 1)),
          "info = " + std::to_string(info) + " for n = " + std::to_string(n)
              + ", pmax = " + std::to_string(p));
    if (info == 1) {
        check(nlook == 0, "nlook not 0 with info = 1");
        check(untouched(x, 0, x.size(), sentinel) && same_bits(cond1, sentinel)
                  && same_bits(cond2, sentinel) && untouched(sigma, 0, sigma.size(), sentinel),
              "info = 1 wrote x, cond1, cond2 or sigma");
        check(untouched(work, 0, work.size(), fill) && untouched(vwork, 0, vwork.size(), fill)
                  && untouched(wwork, 0, wwork.size(), fill),
              "info = 1 wrote a workspace");
        return o;
    }

    // Workspace parts that the engine of this pmax does not own.
    if (p <= 2)
        check(untouched(work, 0, work.size(), fill), "work written with pmax <= 2");
    if (p == 1) {
        check(untouched(vwork, 2 * nn, 3 * nn, fill), "column 3 of vwork written with pmax = 1");
        if (general)
            check(untouched(wwork, 2 * nn, 3 * nn, fill),
                  "column 3 of wwork written with pmax = 1");
    }
    if (p >= 3 && !general)
        check(untouched(work, count(velkard_lwork(p) - 2 * p), work.size(), fill),
              "the last 2 pmax reals of work written by the symmetric solver");

    if (job == 0)
        check(same_bits(sigma[0], sentinel), "sigma written with job = 0");
    check(nlook >= 0 && 2 * nlook <= n, "nlook " + std::to_string(nlook) + " out of range");
    if (p == 1)
        check(nlook == 0, "nlook not 0 with pmax = 1");

    if (info == 2)
        check(same_bits(cond1, sentinel) && same_bits(cond2, sentinel),
              "cond1 or cond2 written with info = 2");
    // What must have been written is judged against the first run.
    if (first == nullptr || job == 0)
        return o;
    auto unwritten = [&](std::size_t i) {
        return same_bits(x[i], sentinel) && same_bits(first->x[i], first->sentinel);
    };

    // x: a written prefix and an untouched rest (all of it written on success).
    std::size_t written = 0;
    while (written < nn && !unwritten(written))
        ++written;
    for (std::size_t i = written; i < nn; ++i)
        check(unwritten(i), "x not a written prefix and an untouched rest");
    if (info == 0) {
        check(written == nn, "x not fully written with info = 0");
        check(!(same_bits(cond1, sentinel) && same_bits(first->cond1, first->sentinel))
                  && !(same_bits(cond2, sentinel) && same_bits(first->cond2, first->sentinel)),
              "cond1 or cond2 not written with info = 0");
    }
    if (nn == 0)
        return o;

    // sigma: every step from k to k + l leaves -e(1 ... l-1) (sign bit set)
    // and then e(l) (sign bit clear). On failure the positions of the failing
    // step and all after it hold +0.
    std::size_t k = nn;
    if (info == 2) {
        while (k > 0 && same_bits(sigma[k - 1], 0.0))
            --k;
        if (p == 1)
            check(k == 0, "sigma not all zero after a failed classical step");
        else
            check(written == k, "x not written exactly up to the last completed step");
    } else {
        for (std::size_t i = 0; i < nn; ++i)
            check(!same_bits(sigma[i], sentinel), "sigma not fully written with job != 0");
    }
    bool has_nan = false;
    for (std::size_t i = 0; i < k; ++i)
        has_nan = has_nan || std::isnan(sigma[i]);
    if (has_nan || k == 0)
        return o;
    check(!std::signbit(sigma[k - 1]), "sigma does not end on a step estimate");
    Index runs = 0;
    std::size_t run = 0;
    double smin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < k; ++i) {
        if (std::signbit(sigma[i])) {
            if (run == 0)
                ++runs;
            ++run;
        } else {
            run = 0;
            smin = std::min(smin, sigma[i]);
        }
        const std::size_t longest = p == 1 ? 0 : static_cast<std::size_t>(p - 1);
        check(run <= longest, "a block in sigma longer than pmax");
    }
    check(runs == nlook, "nlook " + std::to_string(nlook) + " but " + std::to_string(runs)
                             + " blocks in sigma");
    if (info != 0)
        return o;
    const double ar = dasum(c.r), ac = general ? dasum(c.c) : 0.0;
    const double a = ar > ac ? ar : ac;
    if (std::isnan(ar) || std::isnan(ac))
        return o;
    const double want2 = a / sigma[nn - 1];
    const double want1 = general ? std::max(a / smin, want2) : a / smin;
    check(same_value(cond2, want2), "cond2 " + hex(cond2) + " is not ||T|| / sigma(n) = " + hex(want2));
    check(same_value(cond1, want1),
          "cond1 " + hex(cond1) + " is not ||T|| / (smallest step estimate) = " + hex(want1));
    return o;
}

double relative_residual(const SolverCase& c, bool general, const Vec& x)
{
    const double rel = vt::residual(c.r, column(c, general), x, c.b);
    return std::isnan(rel) ? std::numeric_limits<double>::infinity() : rel;
}

double condition_number(const SolverCase& c, bool general)
{
    const Index n = c.n;
    const std::size_t nn = count(n);
    Vec a(nn * nn);
    double anorm = 0.0;
    for (std::size_t j = 0; j < nn; ++j) {
        double colsum = 0.0;
        for (std::size_t i = 0; i < nn; ++i) {
            a[i + j * nn] = entry(c, general, i, j);
            colsum += std::fabs(a[i + j * nn]);
        }
        anorm = std::max(anorm, colsum);
    }
    std::vector<Index> ipiv(nn), iwork(nn);
    Vec work(4 * nn);
    Index info = 0;
    dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
    if (info != 0)
        return std::numeric_limits<double>::infinity();
    double rcond = 0.0;
    dgecon_("1", &n, a.data(), &n, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
    return rcond > 0.0 ? 1.0 / rcond : std::numeric_limits<double>::infinity();
}

void check_accuracy(const SolverCase& c, bool general, const Outcome& o)
{
    // A NaN cond1 from finite inputs is no report of an ill-conditioned step:
    // it is checked like a small one.
    if (o.info != 0 || c.n < 1 || o.cond1 >= kCondLimit)
        return;
    const std::size_t n = count(c.n);
    auto moderate = [](double v) {
        const double a = std::fabs(v);
        return a == 0.0 || (a >= kScaleLow && a <= kScaleHigh);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (!moderate(c.r[i]) || !moderate(c.b[i]) || (general && i > 0 && !moderate(c.c[i])))
            return;
    const double cond = condition_number(c, general);
    if (!(cond < kCondLimit))
        return;
    const double res = relative_residual(c, general, o.x);
    if (!(res <= kResidualLimit)) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "relative residual %.3g above %.0e for a well-conditioned T "
                      "(LU condition number %.3g; cond1 %.3g, cond2 %.3g, nlook %lld)",
                      res, kResidualLimit, cond, o.cond1, o.cond2,
                      static_cast<long long>(o.nlook));
        // VELKARD_FUZZ_ACCURACY=report prints the first few accuracy
        // violations and goes on, for runs that must not stop on an open
        // accuracy finding; every other invariant still aborts.
        static const bool report = [] {
            const char* mode = std::getenv("VELKARD_FUZZ_ACCURACY");
            return mode && std::strcmp(mode, "report") == 0;
        }();
        static int reported = 0;
        if (!report)
            fail(c, general, buf);
        if (reported < 3) {
            ++reported;
            std::fprintf(stderr, "velkard fuzz: accuracy (reported, not failed): %s: %s\n"
                         "  n = %lld, pmax = %lld\n", general ? "dgetep" : "dsytep", buf,
                         static_cast<long long>(c.n), static_cast<long long>(c.pmax));
        }
    }
}

namespace {

// ||b - T x||_inf / (||T||_inf ||x||_inf + ||b||_inf) in long double; 0 for
// 0 / 0, NaN where x or the residual is not finite.
double normwise_backward_error(const SolverCase& c, bool general, const Vec& x)
{
    const std::size_t n = count(c.n);
    const Vec& col = column(c, general);
    long double res = 0, tnorm = 0, xnorm = 0, bnorm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        long double s = c.b[i], row = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const long double tij = j >= i ? c.r[j - i] : col[i - j];
            s -= tij * x[j];
            row += std::fabs(tij);
        }
        if (!std::isfinite(s) || !std::isfinite(x[i]))
            return std::numeric_limits<double>::quiet_NaN();
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        xnorm = std::max<long double>(xnorm, std::fabs(x[i]));
        bnorm = std::max<long double>(bnorm, std::fabs(c.b[i]));
    }
    const long double den = tnorm * xnorm + bnorm;
    return den == 0 ? 0.0 : static_cast<double>(res / den);
}

// True when the checked solve may scale the data: the largest |entry| of r
// and c together, or of b, lies outside [2^-256, 2^256], or an entry is not
// finite (where this check does not follow the scaling rule further).
bool may_scale(const SolverCase& c, bool general)
{
    const std::size_t n = count(c.n);
    double mt = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e[3] = {c.r[i], general ? c.c[i] : 0.0, c.b[i]};
        for (double v : e)
            if (!std::isfinite(v))
                return true;
        mt = std::max({mt, std::fabs(e[0]), std::fabs(e[1])});
        mb = std::max(mb, std::fabs(e[2]));
    }
    const auto outside = [](double m) {
        return m != 0.0 && (m < std::ldexp(1.0, -256) || m > std::ldexp(1.0, 256));
    };
    return outside(mt) || outside(mb);
}

} // namespace

Outcome check_checked_case(const SolverCase& c, bool general, const Outcome& first)
{
    const char* routine = general ? "dgetsc" : "dsytsc";
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            fail(c, general, what, routine);
    };
    const Index n = c.n, p = c.pmax;
    const std::size_t nn = count(n);
    const double fill = -std::numeric_limits<double>::quiet_NaN();

    Buffer r(c.r), b(c.b);
    Buffer col(general ? c.c : Vec());
    Buffer work(count(velkard_lwork(p)), fill);
    Buffer vwork(count(velkard_lvwork(n, p)), fill);
    Buffer wwork(general ? count(velkard_lvwork(n, p)) : 0, fill);
    Buffer cwork(count(velkard_lcwork(n)), fill);
    Buffer x(nn, first.sentinel);
    double cond1 = first.sentinel, cond2 = first.sentinel, eta = first.sentinel;
    Index nlook = kIndexSentinel, path = kIndexSentinel, info = kIndexSentinel;

    if (general)
        dgetsc(&n, r.data(), col.data(), b.data(), &p, work.data(), vwork.data(), wwork.data(),
               cwork.data(), x.data(), &cond1, &cond2, &nlook, &eta, &path, &info);
    else
        dsytsc(&n, r.data(), b.data(), &p, work.data(), vwork.data(), cwork.data(), x.data(),
               &cond1, &cond2, &nlook, &eta, &path, &info);

    check(same_bits(r, c.r) && same_bits(b, c.b) && (!general || same_bits(col, c.c)),
          "an input was written");
    Outcome out{info, nlook, cond1, cond2, x.vec(), {}, first.sentinel, 0.0, 0};
    out.eta = eta;
    out.path = path;
    // Scaled data give the first solve other roundings: its info (beyond
    // the arguments' info 1), nlook, cond1 and cond2 may differ from dsytep's
    // or dgetep's on the data as given.
    const bool scaled = may_scale(c, general);
    check(info == 0 || info == 1 || info == 2, "info " + std::to_string(info) + " not in 0 .. 2");
    check(scaled ? (info == 1) == (first.info == 1) : info == first.info,
          "info " + std::to_string(info) + " but the first solve's is "
              + std::to_string(first.info));
    check(scaled || nlook == first.nlook, "nlook not the first solve's");
    if (info != 0) {
        check(same_bits(eta, first.sentinel) && path == kIndexSentinel,
              "eta or path written on failure");
        if (info == 1)
            check(untouched(x, 0, nn, first.sentinel), "x written with info = 1");
        return out;
    }
    check(scaled || (same_bits(cond1, first.cond1) && same_bits(cond2, first.cond2)),
          "cond1 or cond2 not the first solve's");
    check(path >= 0 && path <= 3, "path " + std::to_string(path) + " not in 0 .. 3");
    check(path == 3 || eta <= std::ldexp(1.0, -44),
          "eta " + hex(eta) + " above 2^-44 (or NaN) with path " + std::to_string(path));
    const Vec xv = x.vec();
    // The product is taken in working precision: its rounding errors reach
    // n eps of ||T|| ||x|| for a direct product (a few log2(n) eps for an
    // FFT), which is the absolute part of the tolerance; where it overflows
    // in double, eta is NaN and path 3.
    const double exact = normwise_backward_error(c, general, xv);
    if (std::isnan(exact))
        check(std::isnan(eta), "eta " + hex(eta) + " of an x whose residual is not finite");
    else if (!std::isnan(eta))
        check(std::fabs(eta - exact)
                  <= 1e-6 * exact + (static_cast<double>(n) + 32) * std::ldexp(1.0, -52),
              "eta " + hex(eta) + " but the backward error of x is " + hex(exact));
    if (path == 0 && !scaled)
        check(same_bits(x, first.x), "path 0 but x is not the first solve's");
    return out;
}

Outcome check_refined_case(const SolverCase& c, bool general, const Outcome& first)
{
    const char* routine = general ? "dgetir" : "dsytir";
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            fail(c, general, what, routine);
    };
    const Index n = c.n, p = c.pmax;
    const std::size_t nn = count(n);
    const double fill = -std::numeric_limits<double>::quiet_NaN();

    Buffer r(c.r), b(c.b);
    Buffer col(general ? c.c : Vec());
    Buffer work(count(velkard_lwork(p)), fill);
    Buffer vwork(count(velkard_lvwork(n, p)), fill);
    Buffer wwork(general ? count(velkard_lvwork(n, p)) : 0, fill);
    Buffer rwork(count(3 * n), fill);
    Buffer cwork(count(velkard_lcwork(n)), fill);
    Buffer x(nn, first.sentinel);
    double cond1 = first.sentinel, cond2 = first.sentinel, berr = first.sentinel;
    Index nlook = kIndexSentinel, iter = kIndexSentinel, info = kIndexSentinel;

    if (general)
        dgetir(&n, r.data(), col.data(), b.data(), &p, work.data(), vwork.data(), wwork.data(),
               rwork.data(), cwork.data(), x.data(), &cond1, &cond2, &nlook, &berr, &iter, &info);
    else
        dsytir(&n, r.data(), b.data(), &p, work.data(), vwork.data(), rwork.data(), cwork.data(), x.data(),
               &cond1, &cond2, &nlook, &berr, &iter, &info);

    check(same_bits(r, c.r) && same_bits(b, c.b) && (!general || same_bits(col, c.c)),
          "an input was written");
    // info, nlook, cond1, cond2, x, sigma (none), sentinel, berr, iter.
    const Outcome out{info, nlook, cond1, cond2, x.vec(), {}, first.sentinel, berr, iter};
    check(info == first.info, "info " + std::to_string(info) + " but the first solve's is "
                                  + std::to_string(first.info));
    check(nlook == first.nlook, "nlook not the first solve's");
    if (info != 0) {
        check(same_bits(x, first.x) && same_bits(cond1, first.cond1)
                  && same_bits(cond2, first.cond2),
              "x, cond1 or cond2 not the checked solve's on failure");
        check(same_bits(berr, first.sentinel) && iter == kIndexSentinel,
              "berr or iter written on failure");
        return out;
    }
    check(same_bits(cond1, first.cond1) && same_bits(cond2, first.cond2),
          "cond1 or cond2 not the first solve's");
    check(iter >= 0 && iter <= 10, "iter " + std::to_string(iter) + " not in 0 .. 10");

    const auto backward_error = [&](const Vec& v) {
        Vec w(general ? 3 * nn : 2 * nn), res(nn);
        double be = 0.0;
        if (general)
            dgetrr(&n, c.r.data(), c.c.data(), c.b.data(), v.data(), w.data(), res.data(), &be);
        else
            dsytrr(&n, c.r.data(), c.b.data(), v.data(), w.data(), res.data(), &be);
        return be;
    };
    const auto finite = [](const Vec& v) {
        return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
    };
    if (!finite(first.x)) {
        check(same_bits(x, first.x) && berr == std::numeric_limits<double>::infinity()
                  && iter == 0,
              "a non-finite first x not returned as it is with berr = Inf and iter = 0");
        return out;
    }
    const Vec xv = x.vec();
    check(finite(xv), "a finite first x refined into a non-finite one");
    check(vt::refined_berr_agrees(berr, backward_error(xv), n, iter),
          "berr " + hex(berr) + " is not that of x");
    const double berr0 = backward_error(first.x);
    if (std::isnan(berr0)) {
        check(same_bits(x, first.x) && iter == 0 && std::isnan(berr),
              "the first x's backward error is NaN, but x, iter or berr changed");
        return out;
    }
    check(berr <= berr0, "berr " + hex(berr) + " above the checked solve's " + hex(berr0));
    check((iter == 0) == (berr0 <= std::ldexp(1.0, -53)),
          "iter " + std::to_string(iter) + " with the checked solve's berr " + hex(berr0));
    return out;
}

Outcome check_solver_case(const SolverCase& c, bool general)
{
    // Scratch starts as a large number in one run and as NaN in the other:
    // an engine that read scratch before writing it would tell them apart.
    // In the second run of the general solver c(1) changes sign: it is no
    // entry of T, and its magnitude alone enters the norm of cond1 and cond2.
    const double nan_fill = -std::numeric_limits<double>::quiet_NaN();
    const Outcome o0 = run_checked(c, general, 0, kSentinel, kSentinel, nullptr);
    SolverCase other = c;
    if (general && c.n >= 1)
        other.c[0] = -c.c[0];
    const Outcome o1 = run_checked(other, general, 1, nan_fill, kSentinel2, &o0);
    if (o0.info != o1.info || o0.nlook != o1.nlook || !same_x(o0, o1)
        || (o0.info == 0 && (!same_bits(o0.cond1, o1.cond1) || !same_bits(o0.cond2, o1.cond2))))
        fail(c, general,
             general ? "job, the scratch contents or the sign of c(1) changed x, cond1, cond2, "
                       "nlook or info"
                     : "job or the scratch contents changed x, cond1, cond2, nlook or info");
    check_accuracy(c, general, o0);
    return o0;
}

} // namespace vf
