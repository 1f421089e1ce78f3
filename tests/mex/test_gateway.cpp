// velkard's MEX file through our MEX host: argument checks, call forms,
// storage and what every call leaves behind. The same suite runs against
// velkard.mexa64, velkard.mexglx and, under Wine, velkard.mexw64 and
// velkard.mexw32, so it needs nothing but the host: every system solved here has a known solution. The
// tables that velkard shares with velkard_refine (the file itself, errors,
// storage, warnings) run against both from gateway_cases.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway_cases.h"

using gwt::Array;
using gwt::CallResult;
using gwt::kTol;
using gwt::Vec;
using mexhost::CallocRecord;

namespace {

CallResult run(int nlhs, const std::vector<const Array*>& in,
               const std::vector<std::string>& warned = {})
{
    return gwt::run(gwt::velkard(), nlhs, in, warned);
}

// ---------------------------------------------------------------------------
// Call forms and results

const Vec kT = {4, 1, 0.5, 0.25, 0.125};
const Vec kC = {5, 3, 1, -1, 0.25};
const Vec kR = {5, 1, -2, 0.5, 1};
const Vec kB = {1, 2, 3, 4, 5};
// The known solution of the systems below.
const Vec kX = {1, -2, 3, 0.5, -1};

TEST(Gateway, SymmetricFormsSolveAndReturnAllOutputs)
{
    {
        const Array t = mexhost::row(kT);
        const Array b = mexhost::column(vt::toeplitz_times(kT, kT, kX));
        const Array p = mexhost::scalar(1);
        const CallResult r = run(4, {&t, &b, &p});
        ASSERT_TRUE(r.ok()) << *r.error;
        ASSERT_EQ(r.outputs.size(), 4u);
        EXPECT_EQ(mexhost::dimensions(r.outputs[0].get()),
                  (std::vector<mwSize>{kT.size(), 1}));
        const Vec x = r.real(0);
        EXPECT_LT(gwt::relative_error(x, kX), kTol);
        for (int k = 1; k < 4; ++k) {
            const mxArray* s = r.outputs[k].get();
            EXPECT_TRUE(mxIsDouble(s) && !mxIsComplex(s));
            EXPECT_EQ(mexhost::dimensions(s), (std::vector<mwSize>{1, 1}));
        }
        EXPECT_GE(r.real(1)[0], r.real(2)[0]);
        EXPECT_EQ(r.real(3)[0], 0.0);  // no look-ahead with pmax = 1
    }
    gwt::expect_ledger_empty();
}

TEST(Gateway, GeneralFormTakesColumnBeforeRow)
{
    {
        const Array c = mexhost::column(kC), r = mexhost::row(kR);
        const Array b = mexhost::column(vt::toeplitz_times(kR, kC, kX));
        const Array p = mexhost::scalar(1);
        const CallResult res = run(2, {&c, &r, &b, &p});
        ASSERT_TRUE(res.ok()) << *res.error;
        // With c and r swapped the solution would be that of T transposed.
        EXPECT_LT(gwt::relative_error(res.real(0), kX), kTol);
        ASSERT_EQ(res.outputs.size(), 2u);
        const CallResult est = run(3, {&c, &r, &b, &p});
        ASSERT_TRUE(est.ok()) << *est.error;
        for (std::size_t out : {0, 1})
            EXPECT_TRUE(gwt::same_bits(res.real(out), est.real(out))) << "output " << out + 1;

        // The norm of the estimates is max(||r||_1, ||c||_1), c(1) included:
        // ||c||_1 = 10.25 and ||r||_1 = 9.5 here. c(1) is no entry of T (the
        // diagonal is r(1)), so another c(1) leaves x and the step estimates
        // as they are and scales cond1 and cond2 by the ratio of the norms,
        // to the rounding of one quotient each (2 eps).
        struct {
            const char* name;
            double c1;
            double norm;
        } cases[] = {{"c(1) = -20: ||c||_1 = 25.25", -20, 25.25},
                     {"c(1) = 1: ||r||_1 = 9.5 is the larger", 1, 9.5}};
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            Vec cv = kC;
            cv[0] = k.c1;
            const Array other_c = mexhost::column(cv);
            const CallResult other =
                run(3, {&other_c, &r, &b, &p}, {"velkard:diagonalConflict"});
            ASSERT_TRUE(other.ok()) << *other.error;
            EXPECT_TRUE(gwt::same_bits(other.real(0), est.real(0)));
            const double ratio = k.norm / 10.25;
            for (std::size_t out : {1, 2})
                EXPECT_NEAR(other.real(out)[0] / est.real(out)[0], ratio,
                            2 * 0x1p-52 * ratio)
                    << "output " << out + 1;
        }
    }
    gwt::expect_ledger_empty();
}

class GatewaySolve : public ::testing::TestWithParam<gwt::SolveCase> {};

TEST_P(GatewaySolve, ReturnsTheKnownSolution)
{
    gwt::solve(gwt::velkard(), GetParam(), 1);
    gwt::expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Velkard, GatewaySolve, ::testing::ValuesIn(gwt::solve_cases()),
    [](const ::testing::TestParamInfo<gwt::SolveCase>& i) { return i.param.name; });

TEST(Gateway, ZeroOutputsStillProduceX)
{
    const Array t = mexhost::column(kT), b = mexhost::column(kB);
    const Array p = mexhost::scalar(1);
    const CallResult r = run(0, {&t, &b, &p});
    ASSERT_TRUE(r.ok()) << *r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.real(0).size(), kT.size());
}

TEST(Gateway, ThreeScalarsAreTheSymmetricForm)
{
    const Array t = mexhost::scalar(4), b = mexhost::scalar(2);
    const Array p = mexhost::scalar(1.7);
    const CallResult r = run(1, {&t, &b, &p});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.real(0), (Vec{0.5}));
    // Symmetric storage: x, work, vwork and cwork, no wwork.
    EXPECT_EQ(r.callocs().size(), 4u);
}

// Not read, whatever its class, and warned about; x is that of the call
// without it.
TEST(Gateway, FourthInputOfTheSymmetricFormIsNotRead)
{
    const Array t = mexhost::column(kT), b = mexhost::column(kB);
    const Array p = mexhost::scalar(1), extra = mexhost::text("ignored");
    const CallResult with = run(1, {&t, &b, &p, &extra}, {"velkard:ignoredInput"});
    const CallResult without = run(1, {&t, &b, &p});
    ASSERT_TRUE(with.ok()) << *with.error;
    ASSERT_TRUE(without.ok());
    EXPECT_EQ(with.real(0), without.real(0));
    ASSERT_EQ(with.warnings.size(), 1u);
    EXPECT_EQ(with.warnings[0].identifier, "velkard:ignoredInput");
}

// With the default pmax the look-ahead steps over an exactly singular
// leading 1-by-1 block (a zero diagonal), which the classical recursion
// cannot pass.
TEST(Gateway, DefaultPmaxStepsOverASingularLeadingBlock)
{
    const Vec xtrue = {1, -2, 3, -4, 5, -6};
    const Vec t = {0, 1, 0.5, 0.25, 0.125, 0.0625};
    const Vec c = {9, 1, -0.5, 0.25, 0.5, -0.125};
    const Vec r = {0, 2, 0.5, -0.25, 0.125, 0.25};
    struct {
        const char* name;
        Vec c, r;
        bool general;
    } cases[] = {{"symmetric", t, t, false}, {"general", c, r, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        {
            const Vec bv = vt::toeplitz_times(k.r, k.c, xtrue);
            const Array ca = mexhost::column(k.c), ra = mexhost::row(k.r);
            const Array b = mexhost::column(bv), one = mexhost::scalar(1);
            // c(1) = 9 against the diagonal r(1) = 0 is also a diagonal conflict.
            const std::vector<std::string> warned =
                k.general ? std::vector<std::string>{"velkard:diagonalConflict"}
                          : std::vector<std::string>{};
            const CallResult r =
                k.general ? run(4, {&ca, &ra, &b}, warned) : run(4, {&ca, &b});
            ASSERT_TRUE(r.ok()) << *r.error;
            EXPECT_LT(gwt::relative_error(r.real(0), xtrue), 1e-12);
            EXPECT_GE(r.real(3)[0], 1.0);  // at least one look-ahead step
            // A failed call warns nothing.
            const CallResult classical =
                k.general ? run(1, {&ca, &ra, &b, &one}) : run(1, {&ca, &b, &one});
            EXPECT_FALSE(classical.ok());
        }
        gwt::expect_ledger_empty();
    }
}

// A banded T with a zero diagonal on which the look-ahead goes wrong with a
// small cond1: the check sends it to the fallback, whose storage comes from
// mxCalloc, after the call's own, and goes back before the call returns.
// Where the host cannot grant it, the call ends in the host's error with
// nothing held.
TEST(Gateway, WrongLookAheadAnswerIsSolvedByTheFallbackWithStorageOfTheHost)
{
    const std::size_t n = 200;
    Vec r(n, 0.0), c(n, 0.0);
    r[1] = 1, r[2] = 2, r[3] = 1;
    for (std::size_t i = 1; i < 4; ++i)
        c[i] = -r[i];
    const Vec ones(n, 1.0);
    {
        const Array ca = mexhost::column(c), ra = mexhost::column(r);
        const Array b = mexhost::column(vt::toeplitz_times(r, c, ones));
        const CallResult good = run(4, {&ca, &ra, &b});
        ASSERT_TRUE(good.ok()) << *good.error;
        EXPECT_LT(gwt::relative_error(good.real(0), ones), 1e-11);
        EXPECT_LT(good.real(1)[0], 1e6);  // cond1 sees nothing
        // x, work, vwork, wwork, cwork, then the fallback's one block.
        ASSERT_EQ(good.callocs().size(), 6u);
        EXPECT_EQ(good.frees(), (std::vector<std::ptrdiff_t>{5, 4, 3, 2, 1, 0}));

        const std::size_t limit = mexhost::block_limit();
        mexhost::set_block_limit(good.callocs()[5].count * good.callocs()[5].size - 1);
        const CallResult starved = run(4, {&ca, &ra, &b});
        mexhost::set_block_limit(limit);
        ASSERT_FALSE(starved.ok());
        EXPECT_EQ(starved.error->identifier, "MATLAB:nomem");
    }
    gwt::expect_ledger_empty();
}

TEST(Gateway, DefaultPmaxIsTen)
{
    const Array t = mexhost::column(kT), b = mexhost::column(kB);
    const CallResult r = run(1, {&t, &b});
    ASSERT_GE(r.callocs().size(), 2u);
    EXPECT_EQ(r.callocs()[1], (CallocRecord{598, 8}));
}

} // namespace
