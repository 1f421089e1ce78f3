// velkard_refine's MEX file through our MEX host: the outputs berr and
// iter, the first solve's outputs against velkard's, and
// velkard:nearlySingular judged on the refined x. velkard's call forms,
// checks, errors, storage (rwork added) and warnings run against it from the
// shared tables of gateway_cases.cpp. Like velkard's suite it runs against the .mexa64,
// .mexglx, .mexw64 and .mexw32 files and needs nothing but the host: velkard's file
// is the reference for the outputs of the first solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gateway_cases.h"

using gwt::Array;
using gwt::CallResult;
using gwt::same_bits;
using gwt::Vec;

namespace {

// The bound under which the gateway takes a refined x with a large cond1
// for a good answer: 4 eps.
constexpr double kGoodBerr = 0x1p-50;

CallResult run(int nlhs, const std::vector<const Array*>& in,
               const std::vector<std::string>& warned = {})
{
    return gwt::run(gwt::velkard_refine(), nlhs, in, warned);
}


// ---------------------------------------------------------------------------
// Errors: velkard's, with one too many outputs at seven.

// velkard_refine has six outputs (x, cond1, cond2, nlook, berr, iter): five
// and six are calls that velkard would refuse, seven is refused before
// any storage is obtained.
TEST(Refine, SixOutputsAreAllowedAndSevenAreTooMany)
{
    {
        const Array t = gwt::t_col(), b = gwt::b_col();
        for (int nlhs : {5, 6})
            EXPECT_TRUE(run(nlhs, {&t, &b}).ok()) << nlhs << " outputs";
        const CallResult seven = run(7, {&t, &b});
        ASSERT_FALSE(seven.ok());
        EXPECT_EQ(seven.error->identifier, "velkard:tooManyInputs");
        EXPECT_EQ(seven.error->message, "Too many output arguments.");
        EXPECT_TRUE(seven.outputs.empty());
        EXPECT_TRUE(seven.callocs().empty());
    }
    gwt::expect_ledger_empty();
}

// ---------------------------------------------------------------------------
// Call forms, with berr and iter against what the known solutions tell.

class RefineSolve : public ::testing::TestWithParam<gwt::SolveCase> {};

// Each case's b = T x is exact and x has few bits, so x is the exact
// solution of the stored system: a refined x of a backward error at most
// 2^-53 lies within a few roundings of it, and berr is 0 exactly when it is
// x itself. cond1, cond2 and nlook are those of the first solve, which is
// velkard's; a refined x with no step taken is velkard's x.
TEST_P(RefineSolve, ReturnsTheFirstSolvesEstimatesAndARefinedX)
{
    const gwt::SolveCase& c = GetParam();
    {
        const CallResult plain = gwt::solve(gwt::velkard(), c, 4);
        const CallResult refined = gwt::solve(gwt::velkard_refine(), c, 6);
        ASSERT_TRUE(plain.ok() && refined.ok());
        ASSERT_EQ(refined.outputs.size(), 6u);
        for (std::size_t k = 1; k < 6; ++k) {
            const mxArray* s = refined.outputs[k].get();
            ASSERT_TRUE(s && mxIsDouble(s) && !mxIsComplex(s));
            EXPECT_EQ(mexhost::dimensions(s), (std::vector<mwSize>{1, 1}));
        }
        for (std::size_t k = 1; k < 4; ++k)
            EXPECT_TRUE(same_bits(refined.real(k), plain.real(k))) << "output " << k + 1;

        const Vec x = refined.real(0);
        const double berr = refined.real(4)[0], iter = refined.real(5)[0];
        EXPECT_GE(berr, 0.0);
        EXPECT_LE(berr, 0x1p-53);
        EXPECT_LE(gwt::relative_error(x, c.x), 0x1p-51);
        EXPECT_EQ(berr == 0.0, x == c.x) << "berr " << berr;
        EXPECT_TRUE(iter == std::floor(iter) && iter >= 0 && iter <= 5) << iter;
        if (iter == 0) {
            EXPECT_TRUE(same_bits(x, plain.real(0)));
        }
    }
    gwt::expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    VelkardRefine, RefineSolve, ::testing::ValuesIn(gwt::solve_cases()),
    [](const ::testing::TestParamInfo<gwt::SolveCase>& i) { return i.param.name; });

// Outputs 1 .. nlhs are the same whatever the number asked for; with none
// asked for, x still comes back.
TEST(Refine, EachNumberOfOutputsGivesTheSameLeadingOutputs)
{
    {
        const Array t = gwt::t_col(), b = gwt::b_col();
        const CallResult all = run(6, {&t, &b});
        ASSERT_TRUE(all.ok()) << *all.error;
        for (int nlhs = 0; nlhs < 6; ++nlhs) {
            SCOPED_TRACE(std::to_string(nlhs) + " outputs");
            const CallResult r = run(nlhs, {&t, &b});
            ASSERT_TRUE(r.ok()) << *r.error;
            const std::size_t slots = nlhs > 0 ? static_cast<std::size_t>(nlhs) : 1;
            ASSERT_EQ(r.outputs.size(), slots);
            for (std::size_t k = 0; k < slots; ++k)
                EXPECT_TRUE(same_bits(r.real(k), all.real(k))) << "output " << k + 1;
        }
    }
    gwt::expect_ledger_empty();
}

// Systems on which refinement gains digits over velkard: a singular leading
// block passed by a look-ahead step (t(1) = 0, T_2 singular, r(1) = 0). The
// entries are dyadic, so b = T x is exact and x the exact solution; the
// refined x is x itself or within a rounding of it, velkard's is not.
// head, then scale ratio^k at the positions k = head.size() ... n - 1
// (counted from 0): dyadic when scale and ratio are.
Vec geometric(std::size_t n, Vec head, double scale, double ratio)
{
    Vec v = head;
    double p = scale;
    for (std::size_t k = 0; k < n; ++k, p *= ratio)
        if (k >= head.size())
            v.push_back(p);
    return v;
}

// Where velkard's checked x already has a berr of at most 2^-53 (the
// general case, which its check sends to the fallback), no step is taken
// and x is velkard's.
TEST(Refine, GainsTheDigitsThatVelkardLoses)
{
    struct {
        const char* name;
        Vec c, r;
        bool general;
        double velkard_error_above;
        bool refined_to_exact;
    } cases[] = {
        {"t(1) = 0", {}, geometric(40, {0, 1}, 0.25, -0.5), false, 1e-15, true},
        {"T_2 = [1 1; 1 1] singular", {}, geometric(32, {1, 1, -0.25}, 1, -0.5), false, 1e-15,
         true},
        {"general, r(1) = 0", geometric(32, {0, 0.75}, -0.25, 0.5),
         geometric(32, {0, 1}, 1, 0.5), true, 1e-15, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        {
            const Vec& c = k.general ? k.c : k.r;
            Vec xtrue(k.r.size());
            for (std::size_t i = 0; i < xtrue.size(); ++i)
                xtrue[i] = static_cast<double>(i + 1);
            const Vec bv = vt::toeplitz_times(k.r, c, xtrue);
            const Array ca = mexhost::column(c), ra = mexhost::column(k.r);
            const Array b = mexhost::column(bv);
            const std::vector<const Array*> in =
                k.general ? std::vector<const Array*>{&ca, &ra, &b} : std::vector<const Array*>{&ra, &b};
            const CallResult plain = gwt::run(gwt::velkard(), 1, in);
            const CallResult refined = run(6, in);
            ASSERT_TRUE(plain.ok() && refined.ok());
            const double before = gwt::relative_error(plain.real(0), xtrue);
            const double after = gwt::relative_error(refined.real(0), xtrue);
            EXPECT_GT(before, k.velkard_error_above);
            EXPECT_LE(refined.real(4)[0], 0x1p-53);
            if (k.refined_to_exact) {
                EXPECT_LE(after, 0x1p-53) << "velkard's error " << before;
                EXPECT_GE(refined.real(5)[0], 1.0);
            } else {
                EXPECT_EQ(after, before);
                EXPECT_EQ(refined.real(5)[0], 0.0);
            }
        }
        gwt::expect_ledger_empty();
    }
}

// A first x that is not finite (T singular) comes back as it is, with
// berr = Inf and no step taken.
TEST(Refine, NonFiniteFirstSolutionIsReturnedAsItIs)
{
    {
        const Array t = mexhost::row({1, 2, 1}), b = mexhost::row({1, 2, 3});
        const std::vector<std::string> warned = {"velkard:nearlySingular"};
        const CallResult plain = gwt::run(gwt::velkard(), 1, {&t, &b}, warned);
        const CallResult r = run(6, {&t, &b}, warned);
        ASSERT_TRUE(plain.ok() && r.ok());
        EXPECT_TRUE(same_bits(r.real(0), plain.real(0)));
        EXPECT_EQ(r.real(4)[0], INFINITY);
        EXPECT_EQ(r.real(5)[0], 0.0);
    }
    gwt::expect_ledger_empty();
}

// ---------------------------------------------------------------------------
// Warnings: velkard's, with velkard:nearlySingular judged on the refined x.

// Where velkard's warning rests on cond1 alone and the refined x is good:
// the tiny diagonal, where dsytep's [0; 1] fails the check and velkard
// returns the refined [1; 1] (cond1 still 1e17, so velkard warns and
// velkard_refine has no step left), and a norm that overflows in the data
// as given, for a system that both solve exactly: the checked solve scales
// t by a power of two, so cond1 is finite and neither warns.
TEST(Refine, GoodAnswersWhereVelkardWarnsAreNotWarnedAbout)
{
    struct {
        const char* name;
        Vec t, b;
        double pmax;
        Vec velkard_x;
        double iter;
        std::vector<std::string> velkard_warns;
    } cases[] = {
        {"T_1 singular to working precision", {1e-17, 1}, {1, 1}, 1, {1, 1}, 0,
         {"velkard:nearlySingular"}},
        {"norm(t, 1) overflows unscaled", {1e308, -0.9e308}, {1e307, 1e307}, 10, {1, 1}, 0,
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        {
            const Array t = mexhost::column(k.t), b = mexhost::column(k.b);
            const Array p = mexhost::scalar(k.pmax);
            const CallResult plain = gwt::run(gwt::velkard(), 2, {&t, &b, &p},
                                              k.velkard_warns);
            const CallResult r = run(6, {&t, &b, &p});
            ASSERT_TRUE(plain.ok() && r.ok());
            EXPECT_EQ(plain.real(0), k.velkard_x);
            EXPECT_TRUE(same_bits(r.real(1), plain.real(1)));  // the same cond1
            EXPECT_LT(gwt::relative_error(r.real(0), {1, 1}), 0x1p-52);
            EXPECT_LE(r.real(4)[0], kGoodBerr);
            EXPECT_EQ(r.real(5)[0], k.iter);
        }
        gwt::expect_ledger_empty();
    }
}

// The prolate matrix of order 1000 (t(1) = 1/2, t(k + 1) = sin(pi k / 2) /
// (pi k), zero for even k) is numerically singular, its cond1 above 1e24.
// The checked solve's fallback brings berr near 4 eps (7.5e-16 measured),
// on either side of it depending on the BLAS: velkard:nearlySingular, with
// cond1 and berr in its message, is raised exactly when berr is above it.
// The digits depend on the BLAS, so the message is compared up to the
// figures.
TEST(Refine, NumericallySingularProlateSystemIsWarnedAboutWhereBerrIsLarge)
{
    const std::size_t n = 1000;
    const double pi = 3.141592653589793;
    Vec t(n, 0.0);
    t[0] = 0.5;
    for (std::size_t k = 1; k < n; k += 2)
        t[k] = (k % 4 == 1 ? 1.0 : -1.0) / (pi * static_cast<double>(k));
    {
        const Array ta = mexhost::column(t), b = mexhost::column(Vec(n, 1.0));
        mexhost::set_warning_state("velkard:nearlySingular", mexhost::WarningState::Off);
        const CallResult quiet = run(6, {&ta, &b});
        mexhost::set_warning_state("all", mexhost::WarningState::On);
        ASSERT_TRUE(quiet.ok());
        const bool warns = !(quiet.real(4)[0] <= kGoodBerr);
        const CallResult r = warns ? run(6, {&ta, &b}, {"velkard:nearlySingular"})
                                   : run(6, {&ta, &b});
        ASSERT_TRUE(r.ok()) << *r.error;
        if (warns) {
            const std::string& message = r.warnings.at(0).message;
            const std::string head = "Matrix is close to singular or badly scaled (cond1 = ";
            EXPECT_EQ(message.compare(0, head.size(), head), 0) << message;
            EXPECT_NE(message.find(", berr = "), std::string::npos) << message;
            EXPECT_NE(message.find("). Results may be inaccurate."), std::string::npos)
                << message;
        }
        for (double e : r.real(0))
            ASSERT_TRUE(std::isfinite(e));
        EXPECT_GE(r.real(1)[0], 0x1p52);
        EXPECT_LE(r.real(4)[0], 1e-14);
        EXPECT_LE(r.real(5)[0], 10.0);
        EXPECT_TRUE(gwt::same_outputs(r, quiet));
    }
    gwt::expect_ledger_empty();
}

// The banded system with t(2..4) = 1 and zeros elsewhere, n = 1000, is well
// conditioned (cond1 3e3), but the look-ahead's first x is wrong in every
// digit and its own refinement cannot mend it (berr stayed near 0.16 when
// velkard_refine refined the look-ahead's x alone). The checked solve takes
// the fallback's solution instead: x is ones to the conditioning of T, berr
// is small and nothing is warned about.
TEST(Refine, WrongLookAheadAnswerOfAWellConditionedSystemIsMended)
{
    const std::size_t n = 1000;
    Vec t(n, 0.0), b(n);
    t[1] = t[2] = t[3] = 1.0;
    for (std::size_t i = 0; i < n; ++i) // b = T ones(n, 1): row i's band
        b[i] = static_cast<double>(std::min<std::size_t>(i, 3) +
                                   std::min<std::size_t>(n - 1 - i, 3));
    {
        const Array ta = mexhost::column(t), ba = mexhost::column(b);
        const CallResult r = run(6, {&ta, &ba});
        ASSERT_TRUE(r.ok()) << *r.error;
        EXPECT_LE(r.real(4)[0], kGoodBerr);
        EXPECT_LT(r.real(1)[0], 0x1p52);
        // cond1 bounds the error: 1e3 cond1 eps is the accuracy target.
        EXPECT_LT(gwt::relative_error(r.real(0), Vec(n, 1.0)), 1e3 * r.real(1)[0] * 0x1p-52);
    }
    gwt::expect_ledger_empty();
}

} // namespace
