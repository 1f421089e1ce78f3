// velkard's MEX file through our MEX host: argument checks, call forms,
// storage and what every call leaves behind. The same suite runs against
// velkard.mexa64, velkard.mexglx and, under Wine, velkard.mexw32, so it needs
// nothing but the host: every system solved here has a known solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mexhost.h"
#include "velkard.h"

using mexhost::Array;
using mexhost::CallocRecord;
using mexhost::CallResult;
using Vec = std::vector<double>;

namespace {

// 1e-12 relative: the systems are small and well conditioned, and b = T x is
// formed exactly (dyadic entries, few significant bits), so the x that b was
// made from is the exact solution.
constexpr double kTol = 1e-12;

// T x for the Toeplitz T with first column c and first row r (c(1) unused).
Vec toeplitz_times(const Vec& c, const Vec& r, const Vec& x)
{
    const std::size_t n = x.size();
    Vec b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            b[i] += (j >= i ? r[j - i] : c[i - j]) * x[j];
    return b;
}

// ||x - y||_inf / ||y||_inf.
double relative_error(const Vec& x, const Vec& y)
{
    if (x.size() != y.size())
        return INFINITY;
    double num = 0, den = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        num = std::max(num, std::fabs(x[i] - y[i]));
        den = std::max(den, std::fabs(y[i]));
    }
    return num / den;
}

const mexhost::MexFile& velkard()
{
    static const mexhost::MexFile file(VELKARD_MEX_FILE);
    return file;
}

// Calls velkard and checks what every call must leave: an empty ledger once
// the outputs are gone, no leaked block or array, no input written, and no
// warning but those whose identifiers are given, in that order.
CallResult run(int nlhs, const std::vector<const Array*>& in,
               const std::vector<std::string>& warned = {})
{
    std::vector<const mxArray*> prhs;
    for (const Array* a : in)
        prhs.push_back(a->get());
    CallResult r = velkard().call(nlhs, prhs);
    EXPECT_FALSE(r.leaked());
    EXPECT_TRUE(r.modified_inputs.empty());
    std::vector<std::string> ids;
    for (const mexhost::Warning& w : r.warnings)
        ids.push_back(w.identifier);
    EXPECT_EQ(ids, warned);
    return r;
}

void expect_ledger_empty()
{
    EXPECT_TRUE(mexhost::ledger().empty()) << mexhost::ledger_report();
}

// velkard.mexa64 exports mexFunction and mexVersion; the 32-bit files
// export mexFunction alone.
#if defined(VELKARD_MEX_HAS_VERSION)
const std::vector<std::string> kExports = {"mexFunction", "mexVersion"};
#else
const std::vector<std::string> kExports = {"mexFunction"};
#endif

TEST(GatewayFile, ExportsOnlyTheMexEntries)
{
    std::vector<std::string> names = mexhost::exported_symbols(VELKARD_MEX_FILE);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, kExports);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(velkard().symbol("mexVersion"));
#if defined(VELKARD_MEX_HAS_VERSION)
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "MATLAB R14 native");
#else
    EXPECT_EQ(version, nullptr);
#endif
}

// ---------------------------------------------------------------------------
// Errors

struct ErrorCase {
    std::string name;
    int nlhs;
    std::vector<Array (*)()> inputs;
    std::string id, message;
};

Array v2() { return mexhost::column({2, 1}); }
Array v3() { return mexhost::column({1, 2, 3}); }
Array one() { return mexhost::scalar(1); }
Array empty00() { return mexhost::create(mxDOUBLE_CLASS, {0, 0}); }
Array empty10() { return mexhost::create(mxDOUBLE_CLASS, {1, 0}); }
Array complex2() { return mexhost::column({2, 1}, {0, 1}); }
Array single2() { return mexhost::create(mxSINGLE_CLASS, {2, 1}); }
Array int2() { return mexhost::create(mxINT32_CLASS, {2, 1}); }
Array logical2() { return mexhost::create(mxLOGICAL_CLASS, {2, 1}); }
Array char2() { return mexhost::text("ab"); }
Array cell2() { return mexhost::create(mxCELL_CLASS, {2, 1}); }
Array struct2() { return mexhost::create_struct({2, 1}, {"a"}); }
Array sparse2() { return mexhost::create_sparse(mxDOUBLE_CLASS, 2, 1, 2); }
Array int8one() { return mexhost::create(mxINT8_CLASS, {1, 1}); }
Array single_one() { return mexhost::create(mxSINGLE_CLASS, {1, 1}); }
Array pmax0() { return mexhost::scalar(0); }
Array pmax_half() { return mexhost::scalar(0.5); }
Array pmax_neg_inf() { return mexhost::scalar(-INFINITY); }
Array pmax201() { return mexhost::scalar(201); }
Array pmax_inf() { return mexhost::scalar(INFINITY); }
Array pmax_nan() { return mexhost::scalar(NAN); }
Array pmax_huge() { return mexhost::scalar(0x1p63); }
Array singular_t() { return mexhost::column({1, 1}); }

const char* kSizes = "Sizes of input vectors do not match.";
const char* kNotDouble = "Inputs must be full double-precision arrays.";
const char* kSymFailed = "subroutine dsytep failed.";
const char* kGenFailed = "subroutine dgetep failed.";

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class GatewayError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GatewayError, RaisesIdentifierAndMessageAndLeavesNothing)
{
    const ErrorCase& c = GetParam();
    {
        std::vector<Array> arrays;
        for (auto make : c.inputs)
            arrays.push_back(make());
        std::vector<const Array*> in;
        for (const Array& a : arrays)
            in.push_back(&a);
        const CallResult r = run(c.nlhs, in);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error->identifier, c.id);
        EXPECT_EQ(r.error->message, c.message);
        EXPECT_TRUE(r.outputs.empty());
        // Storage is released by the host on the error path, not by mxFree.
        EXPECT_TRUE(r.frees().empty());
    }
    expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Velkard, GatewayError,
    ::testing::Values(
        ErrorCase{"no_inputs", 1, {}, "velkard:need2Inputs",
                  "At least two inputs required."},
        ErrorCase{"one_input_five_outputs", 5, {v2}, "velkard:need2Inputs",
                  "At least two inputs required."},
        ErrorCase{"five_outputs_before_sizes", 5, {v2, v3},
                  "velkard:tooManyInputs", "Too many output arguments."},
        ErrorCase{"second_input_longer", 1, {v2, v3}, "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"third_input_neither_1_nor_n", 1, {v3, v3, v2},
                  "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"third_input_wrong_with_four", 1, {v3, v3, v2, one},
                  "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"one_by_zero_has_length_one_and_no_data", 1,
                  {empty10, one, one}, "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"one_by_zero_pmax", 1, {v2, v2, empty10},
                  "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"empty_pmax_general", 1, {v2, v2, v2, empty00},
                  "velkard:sizesDoNotMatch", kSizes},
        ErrorCase{"complex_first", 1, {complex2, v2}, "velkard:complexInput",
                  "Inputs must be real."},
        ErrorCase{"complex_second", 1, {v2, complex2, one},
                  "velkard:complexInput", "Inputs must be real."},
        ErrorCase{"complex_general_b", 1, {v2, v2, complex2},
                  "velkard:complexInput", "Inputs must be real."},
        ErrorCase{"single", 1, {single2, v2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"integer", 1, {v2, int2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"logical", 1, {logical2, v2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"char", 1, {v2, char2, v2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"cell", 1, {cell2, v2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"struct", 1, {v2, struct2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"sparse", 1, {sparse2, v2}, "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"sparse_general_b", 1, {v2, v2, sparse2},
                  "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"integer_pmax", 1, {v2, v2, int8one}, "velkard:inputNotDouble",
                  kNotDouble},
        ErrorCase{"single_pmax_general", 1, {v2, v2, v2, single_one},
                  "velkard:inputNotDouble", kNotDouble},
        ErrorCase{"pmax_201", 1, {v2, v2, pmax201}, "velkard:pmaxTooLarge",
                  "The pmax value is too large."},
        ErrorCase{"pmax_inf", 1, {v2, v2, v2, pmax_inf}, "velkard:pmaxTooLarge",
                  "The pmax value is too large."},
        ErrorCase{"pmax_beyond_index", 1, {v2, v2, pmax_huge},
                  "velkard:pmaxTooLarge", "The pmax value is too large."},
        ErrorCase{"pmax_nan", 1, {v2, v2, pmax_nan}, "velkard:pmaxNotANumber",
                  "The pmax value is not a number."},
        ErrorCase{"pmax_zero_symmetric", 1, {v2, v2, pmax0},
                  "velkard:dsytepFailed", kSymFailed},
        ErrorCase{"pmax_half_truncates_to_zero", 1, {v2, v2, pmax_half},
                  "velkard:dsytepFailed", kSymFailed},
        ErrorCase{"pmax_minus_inf_general", 1, {v2, v2, v2, pmax_neg_inf},
                  "velkard:dgetepFailed", kGenFailed},
        ErrorCase{"empty_system", 1, {empty00, empty00}, "velkard:dsytepFailed",
                  kSymFailed},
        ErrorCase{"singular_symmetric", 4, {singular_t, v2, one},
                  "velkard:dsytepFailed", kSymFailed},
        ErrorCase{"singular_general", 1, {singular_t, singular_t, v2, one},
                  "velkard:dgetepFailed", kGenFailed}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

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
        const Array b = mexhost::column(toeplitz_times(kT, kT, kX));
        const Array p = mexhost::scalar(1);
        const CallResult r = run(4, {&t, &b, &p});
        ASSERT_TRUE(r.ok()) << *r.error;
        ASSERT_EQ(r.outputs.size(), 4u);
        EXPECT_EQ(mexhost::dimensions(r.outputs[0].get()),
                  (std::vector<mwSize>{kT.size(), 1}));
        const Vec x = r.real(0);
        EXPECT_LT(relative_error(x, kX), kTol);
        for (int k = 1; k < 4; ++k) {
            const mxArray* s = r.outputs[k].get();
            EXPECT_TRUE(mxIsDouble(s) && !mxIsComplex(s));
            EXPECT_EQ(mexhost::dimensions(s), (std::vector<mwSize>{1, 1}));
        }
        EXPECT_GE(r.real(1)[0], r.real(2)[0]);
        EXPECT_EQ(r.real(3)[0], 0.0);  // no look-ahead with pmax = 1
    }
    expect_ledger_empty();
}

TEST(Gateway, GeneralFormTakesColumnBeforeRow)
{
    {
        const Array c = mexhost::column(kC), r = mexhost::row(kR);
        const Array b = mexhost::column(toeplitz_times(kC, kR, kX));
        const Array p = mexhost::scalar(1);
        const CallResult res = run(2, {&c, &r, &b, &p});
        ASSERT_TRUE(res.ok()) << *res.error;
        // With c and r swapped the solution would be that of T transposed.
        EXPECT_LT(relative_error(res.real(0), kX), kTol);
        // The norm of the estimates is max(||r||_1, ||c||_1), c(1) included.
        ASSERT_EQ(res.outputs.size(), 2u);
        EXPECT_TRUE(res.outputs[1]);
    }
    expect_ledger_empty();
}

// Known solutions through every call form that solves today: b = T x is
// formed here from the x of the case.
struct SolveCase {
    std::string name;
    bool general;
    Vec c, r;      // the first column and row; c alone (t) when symmetric
    Vec x;         // the solution
    bool rows;     // the vectors as 1-by-n arrays instead of n-by-1
    double pmax;   // 0: not given, the default 10
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class GatewaySolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(GatewaySolve, ReturnsTheKnownSolution)
{
    const SolveCase& c = GetParam();
    const std::size_t n = c.x.size();
    const Vec b = c.general ? toeplitz_times(c.c, c.r, c.x) : toeplitz_times(c.c, c.c, c.x);
    {
        auto vec = [&](const Vec& v) { return c.rows ? mexhost::row(v) : mexhost::column(v); };
        const Array first = vec(c.c), second = vec(c.general ? c.r : b);
        const Array third = c.general ? vec(b) : mexhost::scalar(c.pmax);
        const Array p = mexhost::scalar(c.pmax);
        std::vector<const Array*> in = {&first, &second};
        if (c.general || c.pmax != 0)
            in.push_back(&third);
        if (c.general && c.pmax != 0)
            in.push_back(&p);
        const CallResult r = run(1, in);
        ASSERT_TRUE(r.ok()) << *r.error;
        EXPECT_EQ(mexhost::dimensions(r.outputs[0].get()), (std::vector<mwSize>{n, 1}));
        EXPECT_LT(relative_error(r.real(0), c.x), kTol);
    }
    expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Velkard, GatewaySolve,
    ::testing::Values(
        SolveCase{"symmetric_columns", false, kT, {}, kX, false, 1},
        SolveCase{"symmetric_rows", false, kT, {}, kX, true, 1},
        SolveCase{"symmetric_indefinite", false, {1, 2, 0.5, -1, 0.25, 2}, {},
                  {3, -1, 0.5, 2, -4, 1}, false, 1},
        SolveCase{"symmetric_order_1_default_pmax", false, {4}, {}, {0.5}, false, 0},
        SolveCase{"symmetric_order_1_pmax_200", false, {-8}, {}, {0.25}, true, 200},
        SolveCase{"general_columns", true, kC, kR, kX, false, 1},
        SolveCase{"general_rows", true, kC, kR, kX, true, 1},
        SolveCase{"general_lower_triangular", true, {2, 1, -1, 0.5, 3},
                  {2, 0, 0, 0, 0}, {1, 1, -2, 0.5, 4}, false, 1},
        SolveCase{"general_upper_triangular", true, {-4, 0, 0, 0},
                  {-4, 2, 1, 0.5}, {2, 0.5, -1, 1}, true, 1}),
    [](const ::testing::TestParamInfo<SolveCase>& i) { return i.param.name; });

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
    // Symmetric storage: x, work and vwork, no wwork.
    EXPECT_EQ(r.callocs().size(), 3u);
}

TEST(Gateway, FourthInputOfTheSymmetricFormIsIgnored)
{
    const Array t = mexhost::column(kT), b = mexhost::column(kB);
    const Array p = mexhost::scalar(1), extra = mexhost::text("ignored");
    const CallResult with = run(1, {&t, &b, &p, &extra});
    const CallResult without = run(1, {&t, &b, &p});
    ASSERT_TRUE(with.ok()) << *with.error;
    ASSERT_TRUE(without.ok());
    EXPECT_EQ(with.real(0), without.real(0));
}

// The storage of one call, in order: x, work, vwork and (general) wwork,
// each as count reals; released in the reverse order.
struct StorageCase {
    std::string name;
    bool general;
    double pmax_re, pmax_im;
    Index pmax;
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class GatewayStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(GatewayStorage, SizesAndOrderFollowPmax)
{
    const StorageCase& c = GetParam();
    const Index n = static_cast<Index>(kT.size());
    {
        const Array t = mexhost::column(kT), b = mexhost::column(kB);
        const Array p = c.pmax_im != 0 ? mexhost::column({c.pmax_re}, {c.pmax_im})
                                       : mexhost::scalar(c.pmax_re);
        const CallResult r = c.general ? run(1, {&t, &t, &b, &p}) : run(1, {&t, &b, &p});
        std::vector<CallocRecord> want = {
            {static_cast<mwSize>(n), 8},
            {static_cast<mwSize>(velkard_lwork(c.pmax)), 8},
            {static_cast<mwSize>(velkard_lvwork(n, c.pmax)), 8}};
        if (c.general)
            want.push_back(want.back());
        EXPECT_EQ(r.callocs(), want);
        if (r.ok()) {
            const std::vector<std::ptrdiff_t> order =
                c.general ? std::vector<std::ptrdiff_t>{3, 2, 1, 0}
                          : std::vector<std::ptrdiff_t>{2, 1, 0};
            EXPECT_EQ(r.frees(), order);
        } else {
            ADD_FAILURE() << "a well-conditioned system failed: " << *r.error;
        }
    }
    expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Velkard, GatewayStorage,
    ::testing::Values(StorageCase{"pmax_1", false, 1, 0, 1},
                      StorageCase{"pmax_2_9_truncates_to_2", false, 2.9, 0, 2},
                      StorageCase{"pmax_3", true, 3, 0, 3},
                      StorageCase{"complex_pmax_uses_real_part", false, 1, 9, 1},
                      StorageCase{"complex_pmax_general", true, 1.5, -4, 1},
                      StorageCase{"pmax_200", false, 200, 0, 200},
                      StorageCase{"pmax_200_9_truncates_to_200", true, 200.9, 0, 200}),
    [](const ::testing::TestParamInfo<StorageCase>& i) { return i.param.name; });

// (pmax + 2) n reals must be countable in Index and their bytes in size_t.
// In the 32-bit deliverables the bytes bind: with pmax = 200 the largest n
// is (2^32 - 1) / 8 / 202. One more is refused before any storage is asked
// for; at the limit itself the gateway asks for its storage, and this host,
// which grants no block over 2 GiB, refuses the workspace vwork.
TEST(Gateway, LargestSystemOfA32BitDeliverable)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "only a 32-bit deliverable can be given a system this large";
    const mwSize limit = std::numeric_limits<mwSize>::max() / sizeof(double) / 202;
    struct {
        const char* name;
        mwSize n;
        const char* id;
    } cases[] = {
        {"one past the limit", limit + 1, "velkard:tooLarge"},
        {"at the limit", limit, "MATLAB:nomem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Array t = mexhost::create(mxDOUBLE_CLASS, {c.n, 1});
            const Array b = mexhost::create(mxDOUBLE_CLASS, {c.n, 1});
            const Array p = mexhost::scalar(200);
            const CallResult r = run(1, {&t, &b, &p});
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error->identifier, c.id);
            if (c.n == limit) {
                const std::vector<CallocRecord> want = {
                    {limit, 8}, {static_cast<mwSize>(velkard_lwork(200)), 8}, {202 * limit, 8}};
                EXPECT_EQ(r.callocs(), want);
            } else {
                EXPECT_TRUE(r.callocs().empty());
            }
        }
        expect_ledger_empty();
    }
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
            const Vec bv = toeplitz_times(k.c, k.r, xtrue);
            const Array ca = mexhost::column(k.c), ra = mexhost::row(k.r);
            const Array b = mexhost::column(bv), one = mexhost::scalar(1);
            // c(1) = 9 against the diagonal r(1) = 0 is also a diagonal conflict.
            const std::vector<std::string> warned =
                k.general ? std::vector<std::string>{"velkard:diagonalConflict"}
                          : std::vector<std::string>{};
            const CallResult r =
                k.general ? run(4, {&ca, &ra, &b}, warned) : run(4, {&ca, &b});
            ASSERT_TRUE(r.ok()) << *r.error;
            EXPECT_LT(relative_error(r.real(0), xtrue), 1e-12);
            EXPECT_GE(r.real(3)[0], 1.0);  // at least one look-ahead step
            // A failed call warns nothing.
            const CallResult classical =
                k.general ? run(1, {&ca, &ra, &b, &one}) : run(1, {&ca, &b, &one});
            EXPECT_FALSE(classical.ok());
        }
        expect_ledger_empty();
    }
}

// ---------------------------------------------------------------------------
// Warnings: raised after a successful solve, with every output as it would
// be without them.

// Bits of every output, NaN payloads and signs included.
bool same_outputs(const CallResult& a, const CallResult& b)
{
    if (a.outputs.size() != b.outputs.size())
        return false;
    for (std::size_t k = 0; k < a.outputs.size(); ++k) {
        const Vec x = a.real(k), y = b.real(k);
        if (x.size() != y.size() ||
            std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

struct WarningCase {
    std::string name;
    std::vector<Array (*)()> inputs;
    std::vector<mexhost::Warning> warnings;  // in the order raised
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// T = toeplitz([1 2 1]) is singular: x comes out with Inf and NaN.
Array singular3() { return mexhost::row({1, 2, 1}); }
Array b3() { return mexhost::row({1, 2, 3}); }
// t = (0, 1, -1/2, 1/4, ...) of order 10: rank 9, every block step exact.
Array rank9()
{
    Vec t = {0};
    for (double v = 1; t.size() < 10; v *= -0.5)
        t.push_back(v);
    return mexhost::column(t);
}
Array ones10() { return mexhost::column(Vec(10, 1.0)); }
Array pmax200() { return mexhost::scalar(200); }
// A tiny diagonal: T is well conditioned, but the classical recursion
// divides by 1e-17 and cond1 = (1 + 1e-17) / 1e-17.
Array tiny_diagonal() { return mexhost::column({1e-17, 1}); }
Array two_ones() { return mexhost::column({1, 1}); }
Array nan_t() { return mexhost::column({NAN, 1}); }
// kT and kB of the tables above, as matrices whose first 5 elements in
// column order are kT and kB.
Array t_5x5()
{
    Vec v(25, 9.0);
    std::copy(kT.begin(), kT.end(), v.begin());
    return mexhost::matrix(5, 5, v);
}
Array b_5x2()
{
    Vec v = kB;
    v.insert(v.end(), {2, 4, 6, 8, 10});
    return mexhost::matrix(5, 2, v);
}
Array t_col() { return mexhost::column(kT); }
Array b_col() { return mexhost::column(kB); }
Array c_diag7() { return mexhost::column({7, 3, 1, -1, 0.25}); }
Array r_diag5() { return mexhost::row({5, 1, -2, 0.5, 1}); }
Array c_2x5()
{
    // Length 5; in column order its first five elements are kC.
    return mexhost::matrix(2, 5, {5, 3, 1, -1, 0.25, 99, 99, 99, 99, 99});
}
Array r_col() { return mexhost::column(kR); }

const char* kMatrixB =
    "Input 2 (b) is a 5-by-2 matrix: only its first 5 elements, in column "
    "order, are used.";

class GatewayWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(GatewayWarning, WarnsAndLeavesTheOutputsAsTheyWouldBe)
{
    const WarningCase& c = GetParam();
    using State = mexhost::WarningState;
    {
        std::vector<Array> arrays;
        for (auto make : c.inputs)
            arrays.push_back(make());
        std::vector<const Array*> in;
        for (const Array& a : arrays)
            in.push_back(&a);
        std::vector<std::string> ids;
        for (const mexhost::Warning& w : c.warnings)
            ids.push_back(w.identifier);

        const CallResult warned = run(4, in, ids);
        ASSERT_TRUE(warned.ok()) << *warned.error;
        EXPECT_EQ(warned.warnings, c.warnings);

        // Off by identifier: no warning, the same outputs bit for bit.
        for (const std::string& id : ids)
            mexhost::set_warning_state(id, State::Off);
        const CallResult quiet = run(4, in);
        ASSERT_TRUE(quiet.ok()) << *quiet.error;
        EXPECT_TRUE(same_outputs(warned, quiet));

        // Turned into an error, the first warning ends the call, after the
        // gateway has released all of its storage.
        if (!ids.empty()) {
            mexhost::set_warning_state(ids.front(), State::Error);
            const CallResult failed = run(4, in);
            ASSERT_FALSE(failed.ok());
            EXPECT_EQ(failed.error->identifier, c.warnings.front().identifier);
            EXPECT_EQ(failed.error->message, c.warnings.front().message);
            EXPECT_EQ(failed.frees().size(), failed.callocs().size());
        }
        mexhost::set_warning_state("all", State::On);
    }
    expect_ledger_empty();
}

INSTANTIATE_TEST_SUITE_P(
    Velkard, GatewayWarning,
    ::testing::Values(
        WarningCase{"singular_x_not_finite", {singular3, b3},
                    {{"velkard:nearlySingular",
                      "Matrix is singular to working precision: x has entries "
                      "that are not finite (cond1 = Inf)."}}},
        WarningCase{"rank_deficient_after_block_steps", {rank9, ones10},
                    {{"velkard:nearlySingular",
                      "Matrix is singular to working precision: x has entries "
                      "that are not finite (cond1 = Inf)."}}},
        WarningCase{"singular_2_by_2_pmax_200", {two_ones, two_ones, pmax200},
                    {{"velkard:nearlySingular",
                      "Matrix is singular to working precision: x has entries "
                      "that are not finite (cond1 = Inf)."}}},
        WarningCase{"cond1_at_least_1_over_eps", {tiny_diagonal, two_ones, one},
                    {{"velkard:nearlySingular",
                      "Matrix is close to singular or badly scaled (cond1 = "
                      "1e+17). Results may be inaccurate."}}},
        WarningCase{"general_cond1_at_least_1_over_eps",
                    {tiny_diagonal, tiny_diagonal, two_ones, one},
                    {{"velkard:nearlySingular",
                      "Matrix is close to singular or badly scaled (cond1 = "
                      "1e+17). Results may be inaccurate."}}},
        WarningCase{"nan_input_is_not_warned_about", {nan_t, two_ones}, {}},
        WarningCase{"matrix_t", {t_5x5, b_col},
                    {{"velkard:matrixInput",
                      "Input 1 (t) is a 5-by-5 matrix: only its first 5 "
                      "elements, in column order, are used."}}},
        WarningCase{"matrix_b_several_right_hand_sides", {t_col, b_5x2},
                    {{"velkard:matrixInput", kMatrixB}}},
        WarningCase{"wide_matrix_c", {c_2x5, r_col, b_col},
                    {{"velkard:matrixInput",
                      "Input 1 (c) is a 2-by-5 matrix: only its first 5 "
                      "elements, in column order, are used."}}},
        WarningCase{"diagonal_conflict", {c_diag7, r_diag5, b_col},
                    {{"velkard:diagonalConflict",
                      "First element of input column does not match first "
                      "element of input row (c(1) = 7, r(1) = 5): r(1) is "
                      "the diagonal here, unlike in toeplitz (c, r), where "
                      "the column wins."}}},
        WarningCase{"matrix_b_and_diagonal_conflict_in_order",
                    {c_diag7, r_diag5, b_5x2},
                    {{"velkard:matrixInput",
                      "Input 3 (b) is a 5-by-2 matrix: only its first 5 "
                      "elements, in column order, are used."},
                     {"velkard:diagonalConflict",
                      "First element of input column does not match first "
                      "element of input row (c(1) = 7, r(1) = 5): r(1) is "
                      "the diagonal here, unlike in toeplitz (c, r), where "
                      "the column wins."}}}),
    [](const ::testing::TestParamInfo<WarningCase>& i) { return i.param.name; });

// A matrix input is read as the vector of its first n elements: the same
// bits as the call with that vector, apart from the warning.
TEST(Gateway, MatrixInputsSolveAsTheirLeadingElements)
{
    struct {
        const char* name;
        Array (*first)();
        Array (*second)();
        Array (*third)();
        Array (*first_vec)();
        Array (*second_vec)();
        Array (*third_vec)();
    } cases[] = {
        {"symmetric, b a matrix", t_col, b_5x2, nullptr, t_col, b_col, nullptr},
        {"symmetric, t a matrix", t_5x5, b_col, nullptr, t_col, b_col, nullptr},
        {"general, c 2-by-5", c_2x5, r_col, b_col,
         [] { return mexhost::column(kC); }, r_col, b_col},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Array a = c.first(), b = c.second();
            const Array av = c.first_vec(), bv = c.second_vec();
            const Array cm = c.third ? c.third() : Array();
            const Array cv = c.third ? c.third_vec() : Array();
            const CallResult m = c.third ? run(4, {&a, &b, &cm}, {"velkard:matrixInput"})
                                         : run(4, {&a, &b}, {"velkard:matrixInput"});
            const CallResult v = c.third ? run(4, {&av, &bv, &cv}) : run(4, {&av, &bv});
            ASSERT_TRUE(m.ok() && v.ok());
            EXPECT_TRUE(same_outputs(m, v));
        }
        expect_ledger_empty();
    }
}

TEST(Gateway, DefaultPmaxIsTen)
{
    const Array t = mexhost::column(kT), b = mexhost::column(kB);
    const CallResult r = run(1, {&t, &b});
    ASSERT_GE(r.callocs().size(), 2u);
    EXPECT_EQ(r.callocs()[1], (CallocRecord{598, 8}));
}

} // namespace
