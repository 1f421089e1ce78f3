// What the MEX files' suites share (gateway_cases.h), and the tables whose
// arguments and expectations are the same for velkard and velkard_refine,
// each run against both files: the file itself, errors, storage, and the
// warnings that do not judge the result by cond1.
#include "gateway_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace gwt {

using mexhost::CallocRecord;

const Gateway& velkard()
{
    static const mexhost::MexFile file(VELKARD_MEX_FILE);
    static const Gateway g{"velkard", 4, false, file};
    return g;
}

const Gateway& velkard_refine()
{
    static const mexhost::MexFile file(VELKARD_REFINE_MEX_FILE);
    static const Gateway g{"velkard_refine", 6, true, file};
    return g;
}

CallResult run(const Gateway& g, int nlhs, const std::vector<const Array*>& in,
               const std::vector<std::string>& warned)
{
    std::vector<const mxArray*> prhs;
    for (const Array* a : in)
        prhs.push_back(a->get());
    CallResult r = g.file.call(nlhs, prhs);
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

bool same_outputs(const CallResult& a, const CallResult& b)
{
    if (a.outputs.size() != b.outputs.size())
        return false;
    for (std::size_t k = 0; k < a.outputs.size(); ++k)
        if (!same_bits(a.real(k), b.real(k)))
            return false;
    return true;
}

namespace {

// The file a parameterised test runs against, loaded when the test runs.
struct GatewayFn {
    const char* name;
    const Gateway& (*get)();
    const Gateway& operator()() const { return get(); }
};
void PrintTo(const GatewayFn& g, std::ostream* os) { *os << g.name; }
const GatewayFn kVelkard{"velkard", &velkard};
const GatewayFn kVelkardRefine{"velkard_refine", &velkard_refine};

// A shared table run against one file: (file, case) for every case.
template <class Case>
::testing::internal::ParamGenerator<std::tuple<GatewayFn, Case>> on(
    GatewayFn g, const std::vector<Case>& cases)
{
    return ::testing::Combine(::testing::Values(g), ::testing::ValuesIn(cases));
}

// Test names: the case's own.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<std::tuple<GatewayFn, Case>>& info)
{
    return std::get<1>(info.param).name;
}

std::string file_name(const ::testing::TestParamInfo<GatewayFn>& info)
{
    return info.param.name;
}

// Arrays made from the factories of a case, and pointers to them.
struct Inputs {
    explicit Inputs(const std::vector<Array (*)()>& makers)
    {
        for (auto make : makers)
            arrays.push_back(make());
        for (const Array& a : arrays)
            pointers.push_back(&a);
    }
    std::vector<Array> arrays;
    std::vector<const Array*> pointers;
};

Array one() { return mexhost::scalar(1); }

// ---------------------------------------------------------------------------
// The file as a whole: exports, the largest system of a 32-bit file, and
// inputs given as matrices, which solve as their leading elements.

class GatewayFile : public ::testing::TestWithParam<GatewayFn> {};

// mexFunction and, the .mexa64 files only, mexVersion, which returns
// "MATLAB R14 native".
TEST_P(GatewayFile, ExportsOnlyTheMexEntries)
{
    const Gateway& g = GetParam()();
#if defined(VELKARD_MEX_HAS_VERSION)
    const std::vector<std::string> want = {"mexFunction", "mexVersion"};
#else
    const std::vector<std::string> want = {"mexFunction"};
#endif
    std::vector<std::string> names = mexhost::exported_symbols(g.file.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(g.file.symbol("mexVersion"));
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
    int nlhs;  // kOneTooMany: one output more than the file has
    std::vector<Array (*)()> inputs;
    std::string id, message;
};
constexpr int kOneTooMany = -1;
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

Array v2() { return mexhost::column({2, 1}); }
Array v3() { return mexhost::column({1, 2, 3}); }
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

const std::vector<ErrorCase>& error_cases()
{
    static const std::vector<ErrorCase> cases = {
        ErrorCase{"no_inputs", 1, {}, "velkard:need2Inputs",
                  "At least two inputs required."},
        ErrorCase{"one_input_five_outputs", 5, {v2}, "velkard:need2Inputs",
                  "At least two inputs required."},
        ErrorCase{"too_many_outputs_before_sizes", kOneTooMany, {v2, v3},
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
                  "velkard:dgetepFailed", kGenFailed}};
    return cases;
}

// The error with its identifier and message, no output, no mxFree, and an
// empty ledger afterwards.
class GatewayError : public ::testing::TestWithParam<std::tuple<GatewayFn, ErrorCase>> {};

TEST_P(GatewayError, RaisesIdentifierAndMessageAndLeavesNothing)
{
    const Gateway& g = std::get<0>(GetParam())();
    const ErrorCase& c = std::get<1>(GetParam());
    {
        const Inputs in(c.inputs);
        const int nlhs = c.nlhs == kOneTooMany ? g.max_outputs + 1 : c.nlhs;
        const CallResult r = run(g, nlhs, in.pointers);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error->identifier, c.id);
        EXPECT_EQ(r.error->message, c.message);
        EXPECT_TRUE(r.outputs.empty());
        // Storage is released by the host on the error path, not by mxFree.
        EXPECT_TRUE(r.frees().empty());
    }
    expect_ledger_empty();
}

} // namespace

// ---------------------------------------------------------------------------
// Call forms and storage

namespace {

const Vec kT = {4, 1, 0.5, 0.25, 0.125};
const Vec kC = {5, 3, 1, -1, 0.25};
const Vec kR = {5, 1, -2, 0.5, 1};
const Vec kB = {1, 2, 3, 4, 5};
// The known solution of the systems of the tables.
const Vec kX = {1, -2, 3, 0.5, -1};

} // namespace

Array t_col() { return mexhost::column(kT); }
Array b_col() { return mexhost::column(kB); }

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SolveCase>& solve_cases()
{
    static const std::vector<SolveCase> cases = {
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
                  {-4, 2, 1, 0.5}, {2, 0.5, -1, 1}, true, 1}};
    return cases;
}

CallResult solve(const Gateway& g, const SolveCase& c, int nlhs)
{
    const std::size_t n = c.x.size();
    const Vec b = c.general ? vt::toeplitz_times(c.r, c.c, c.x)
                            : vt::toeplitz_times(c.c, c.c, c.x);
    auto vec = [&](const Vec& v) { return c.rows ? mexhost::row(v) : mexhost::column(v); };
    const Array first = vec(c.c), second = vec(c.general ? c.r : b);
    const Array third = c.general ? vec(b) : mexhost::scalar(c.pmax);
    const Array p = mexhost::scalar(c.pmax);
    std::vector<const Array*> in = {&first, &second};
    if (c.general || c.pmax != 0)
        in.push_back(&third);
    if (c.general && c.pmax != 0)
        in.push_back(&p);
    CallResult r = run(g, nlhs, in);
    EXPECT_TRUE(r.ok()) << *r.error;
    if (r.ok()) {
        EXPECT_EQ(mexhost::dimensions(r.outputs[0].get()), (std::vector<mwSize>{n, 1}));
        EXPECT_LT(relative_error(r.real(0), c.x), kTol);
    }
    return r;
}

namespace {

// The storage of one call that passes the check, in order: x, work, vwork,
// (general) wwork, (refined) rwork of 3n reals and cwork of
// velkard_lcwork(n) reals; released in the reverse order.
struct StorageCase {
    std::string name;
    bool general;
    double pmax_re, pmax_im;
    Index pmax;
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

const std::vector<StorageCase>& storage_cases()
{
    static const std::vector<StorageCase> cases = {
        StorageCase{"pmax_1", false, 1, 0, 1},
        StorageCase{"pmax_2_9_truncates_to_2", false, 2.9, 0, 2},
        StorageCase{"pmax_3", true, 3, 0, 3},
        StorageCase{"complex_pmax_uses_real_part", false, 1, 9, 1},
        StorageCase{"complex_pmax_general", true, 1.5, -4, 1},
        StorageCase{"pmax_200", false, 200, 0, 200},
        StorageCase{"pmax_200_9_truncates_to_200", true, 200.9, 0, 200}};
    return cases;
}

class GatewayStorage : public ::testing::TestWithParam<std::tuple<GatewayFn, StorageCase>> {};

TEST_P(GatewayStorage, SizesAndOrderFollowPmax)
{
    const Gateway& g = std::get<0>(GetParam())();
    const StorageCase& c = std::get<1>(GetParam());
    const Index n = static_cast<Index>(kT.size());
    {
        const Array t = mexhost::column(kT), b = mexhost::column(kB);
        const Array p = c.pmax_im != 0 ? mexhost::column({c.pmax_re}, {c.pmax_im})
                                       : mexhost::scalar(c.pmax_re);
        const CallResult r = c.general ? run(g, 1, {&t, &t, &b, &p}) : run(g, 1, {&t, &b, &p});
        std::vector<CallocRecord> want = {
            {static_cast<mwSize>(n), 8},
            {static_cast<mwSize>(velkard_lwork(c.pmax)), 8},
            {static_cast<mwSize>(velkard_lvwork(n, c.pmax)), 8}};
        if (c.general)
            want.push_back(want.back());
        if (g.refined)
            want.push_back({static_cast<mwSize>(3 * n), 8});
        want.push_back({static_cast<mwSize>(velkard_lcwork(n)), 8});
        EXPECT_EQ(r.callocs(), want);
        if (r.ok()) {
            std::vector<std::ptrdiff_t> order;
            for (std::size_t k = want.size(); k-- > 0;)
                order.push_back(static_cast<std::ptrdiff_t>(k));
            EXPECT_EQ(r.frees(), order);
        } else {
            ADD_FAILURE() << "a well-conditioned system failed: " << *r.error;
        }
    }
    expect_ledger_empty();
}

// (pmax + 2) n reals must be countable in Index and their bytes in size_t.
// In the 32-bit deliverables the bytes bind: with pmax = 200 the largest n
// is (2^32 - 1) / 8 / 202. One more is refused before any storage is asked
// for; at the limit itself the gateway asks for its storage, and this host,
// which grants no block over 2 GiB, refuses the workspace vwork.
TEST_P(GatewayFile, LargestSystemOfA32BitDeliverable)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "only a 32-bit deliverable can be given a system this large";
    const Gateway& g = GetParam()();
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
            const CallResult r = run(g, 1, {&t, &b, &p});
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

// ---------------------------------------------------------------------------
// Warnings, raised after a successful solve.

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
Array c_diag7() { return mexhost::column({7, 3, 1, -1, 0.25}); }
Array r_diag5() { return mexhost::row({5, 1, -2, 0.5, 1}); }
Array c_2x5()
{
    // Length 5; in column order its first five elements are kC.
    return mexhost::matrix(2, 5, {5, 3, 1, -1, 0.25, 99, 99, 99, 99, 99});
}
Array r_col() { return mexhost::column(kR); }
Array c_col() { return mexhost::column(kC); }
Array two() { return mexhost::scalar(2); }
Array five() { return mexhost::scalar(5); }
Array ten() { return mexhost::scalar(10); }
Array pmax_2_5() { return mexhost::scalar(2.5); }

const char* kMatrixB =
    "Input 2 (b) is a 5-by-2 matrix: only its first 5 elements, in column "
    "order, are used.";
const char* kNotFinite =
    "Matrix is singular to working precision: x has entries that are not "
    "finite (cond1 = Inf).";

// A tiny diagonal: T is well conditioned, but the classical recursion
// divides by 1e-17 and cond1 = (1 + 1e-17) / 1e-17.
Array tiny_diagonal() { return mexhost::column({1e-17, 1}); }
Array two_ones() { return mexhost::column({1, 1}); }

struct WarningCase {
    std::string name;
    std::vector<Array (*)()> inputs;
    std::vector<mexhost::Warning> warnings;  // in the order raised
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// The cases whose warnings are the same for both files: the input checks,
// and a result that is not finite.
std::vector<WarningCase> common_warning_cases()
{
    return {
        WarningCase{"singular_x_not_finite", {singular3, b3},
                    {{"velkard:nearlySingular", kNotFinite}}},
        WarningCase{"rank_deficient_after_block_steps", {rank9, ones10},
                    {{"velkard:nearlySingular", kNotFinite}}},
        WarningCase{"singular_2_by_2_pmax_200", {two_ones, two_ones, pmax200},
                    {{"velkard:nearlySingular", kNotFinite}}},
        WarningCase{"nan_input_is_not_warned_about", {nan_t, two_ones}, {}},
        // velkard(2, 2, 5, 10): n = 1, so input 3 is pmax and input 4 is
        // not read, although the call looks like the general form.
        WarningCase{"n1_four_scalars_read_as_the_symmetric_form", {two, two, five, ten},
                    {{"velkard:ignoredInput",
                      "Input 4 is not read: the call was read as the symmetric "
                      "form (t, b, pmax), with pmax = 5 from input 3 (a third "
                      "input of length 1 is pmax)."}}},
        WarningCase{"inputs_after_the_general_pmax",
                    {c_col, r_col, b_col, pmax_2_5, ten, ten},
                    {{"velkard:ignoredInput",
                      "Inputs 5 to 6 are not read: the call was read as the "
                      "general form (c, r, b, pmax), with pmax = 2 from input 4."}}},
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
                      "the column wins."}}}};
}

// velkard judges a result by cond1 alone: at least 1/eps warns.
std::vector<WarningCase> velkard_warning_cases()
{
    std::vector<WarningCase> cases = common_warning_cases();
    const char* close =
        "Matrix is close to singular or badly scaled (cond1 = 1e+17). Results "
        "may be inaccurate.";
    cases.push_back({"cond1_at_least_1_over_eps", {tiny_diagonal, two_ones, one},
                     {{"velkard:nearlySingular", close}}});
    cases.push_back({"general_cond1_at_least_1_over_eps",
                     {tiny_diagonal, tiny_diagonal, two_ones, one},
                     {{"velkard:nearlySingular", close}}});
    return cases;
}

// velkard_refine judges it by cond1 and berr. T = [1e-17 1; 1 1e-17] is
// well conditioned, but its leading 1-by-1 block is singular to working
// precision: the classical recursion divides by 1e-17, cond1 is 1e17 and
// velkard returns [0; 1] with a warning. One step of refinement gives
// [1; 1] with a backward error below eps, which is not warned about.
std::vector<WarningCase> refine_warning_cases()
{
    std::vector<WarningCase> cases = common_warning_cases();
    cases.push_back({"good_refined_answer_with_large_cond1", {tiny_diagonal, two_ones, one}, {}});
    cases.push_back({"general_good_refined_answer_with_large_cond1",
                     {tiny_diagonal, tiny_diagonal, two_ones, one}, {}});
    return cases;
}

// The warnings of the case, exactly; with each turned off, none and the
// same outputs bit for bit; with the first turned into an error, that
// error after all storage is released.
class GatewayWarning : public ::testing::TestWithParam<std::tuple<GatewayFn, WarningCase>> {};

TEST_P(GatewayWarning, WarnsAndLeavesTheOutputsAsTheyWouldBe)
{
    const Gateway& g = std::get<0>(GetParam())();
    const WarningCase& c = std::get<1>(GetParam());
    using State = mexhost::WarningState;
    {
        const Inputs in(c.inputs);
        std::vector<std::string> ids;
        for (const mexhost::Warning& w : c.warnings)
            ids.push_back(w.identifier);

        const CallResult warned = run(g, g.max_outputs, in.pointers, ids);
        ASSERT_TRUE(warned.ok()) << *warned.error;
        EXPECT_EQ(warned.warnings, c.warnings);

        // Off by identifier: no warning, the same outputs bit for bit.
        for (const std::string& id : ids)
            mexhost::set_warning_state(id, State::Off);
        const CallResult quiet = run(g, g.max_outputs, in.pointers);
        ASSERT_TRUE(quiet.ok()) << *quiet.error;
        EXPECT_TRUE(same_outputs(warned, quiet));

        // Turned into an error, the first warning ends the call, after the
        // gateway has released all of its storage.
        if (!ids.empty()) {
            mexhost::set_warning_state(ids.front(), State::Error);
            const CallResult failed = run(g, g.max_outputs, in.pointers);
            ASSERT_FALSE(failed.ok());
            EXPECT_EQ(failed.error->identifier, c.warnings.front().identifier);
            EXPECT_EQ(failed.error->message, c.warnings.front().message);
            EXPECT_EQ(failed.frees().size(), failed.callocs().size());
        }
        mexhost::set_warning_state("all", State::On);
    }
    expect_ledger_empty();
}

TEST_P(GatewayFile, MatrixInputsSolveAsTheirLeadingElements)
{
    const Gateway& g = GetParam()();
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
    const int nlhs = g.max_outputs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Array a = c.first(), b = c.second();
            const Array av = c.first_vec(), bv = c.second_vec();
            const Array cm = c.third ? c.third() : Array();
            const Array cv = c.third ? c.third_vec() : Array();
            const CallResult m = c.third ? run(g, nlhs, {&a, &b, &cm}, {"velkard:matrixInput"})
                                         : run(g, nlhs, {&a, &b}, {"velkard:matrixInput"});
            const CallResult v = c.third ? run(g, nlhs, {&av, &bv, &cv})
                                         : run(g, nlhs, {&av, &bv});
            ASSERT_TRUE(m.ok() && v.ok());
            EXPECT_TRUE(same_outputs(m, v));
        }
        expect_ledger_empty();
    }
}

// ---------------------------------------------------------------------------
// The tables, run against each file.

INSTANTIATE_TEST_SUITE_P(Velkard, GatewayFile, ::testing::Values(kVelkard), file_name);
INSTANTIATE_TEST_SUITE_P(VelkardRefine, GatewayFile, ::testing::Values(kVelkardRefine),
                         file_name);

INSTANTIATE_TEST_SUITE_P(Velkard, GatewayError, on(kVelkard, error_cases()),
                         case_name<ErrorCase>);
// velkard_refine fails where velkard does, with one too many outputs at 7.
INSTANTIATE_TEST_SUITE_P(VelkardRefine, GatewayError, on(kVelkardRefine, error_cases()),
                         case_name<ErrorCase>);

INSTANTIATE_TEST_SUITE_P(Velkard, GatewayStorage, on(kVelkard, storage_cases()),
                         case_name<StorageCase>);
INSTANTIATE_TEST_SUITE_P(VelkardRefine, GatewayStorage, on(kVelkardRefine, storage_cases()),
                         case_name<StorageCase>);

INSTANTIATE_TEST_SUITE_P(Velkard, GatewayWarning, on(kVelkard, velkard_warning_cases()),
                         case_name<WarningCase>);
INSTANTIATE_TEST_SUITE_P(VelkardRefine, GatewayWarning,
                         on(kVelkardRefine, refine_warning_cases()), case_name<WarningCase>);

} // namespace

} // namespace gwt
