// The argument checks, storage, outputs and warnings of velkard and
// velkard_refine (see common.h). Nothing here does arithmetic on the data
// beyond copying, comparing and one integer conversion.
#include "common.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace gateway {
namespace {

constexpr Index kDefaultPmax = 10;
constexpr Index kPmaxLimit = 200;

void fail(const char* id, const char* message)
{
    mexErrMsgIdAndTxt(id, "%s", message);
}

// A failed solve: the first solve of a refined one fails exactly when a
// plain solve does, so both name the solver entry of the form.
void fail_solve(bool general)
{
    if (general)
        fail("velkard:dgetepFailed", "subroutine dgetep failed.");
    else
        fail("velkard:dsytepFailed", "subroutine dsytep failed.");
}

// Length of an input: the larger of its row and column counts.
mwSize length(const mxArray* a)
{
    const mwSize m = mxGetM(a);
    const mwSize n = mxGetN(a);
    return m > n ? m : n;
}

// An input whose data is read must be a full double array holding at least
// as many elements as its length (a 1-by-0 array has length 1 and no data).
void check_readable(const mxArray* a, mwSize need)
{
    if (!mxIsDouble(a) || mxIsSparse(a))
        fail("velkard:inputNotDouble",
             "Inputs must be full double-precision arrays.");
    if (static_cast<mwSize>(mxGetNumberOfElements(a)) < need)
        fail("velkard:sizesDoNotMatch", "Sizes of input vectors do not match.");
}

// pmax from the first element of an input's real data, truncated toward
// zero. Values outside 1 ... 200 are rejected before any storage is asked
// for; a NaN has no truncation and is rejected on its own. Below 1 is the
// solver's own failure, raised here without calling it.
Index read_pmax(const mxArray* a, bool general)
{
    check_readable(a, 1);
    const double v = mxGetPr(a)[0];
    if (std::isnan(v))
        fail("velkard:pmaxNotANumber", "The pmax value is not a number.");
    if (v >= static_cast<double>(kPmaxLimit + 1))
        fail("velkard:pmaxTooLarge", "The pmax value is too large.");
    if (v < 1.0)
        fail_solve(general);
    return static_cast<Index>(v);
}

double* obtain(Index count)
{
    return static_cast<double*>(mxCalloc(static_cast<size_t>(count), sizeof(double)));
}

void* obtain_bytes(std::size_t bytes, void*)
{
    return mxCalloc(bytes, 1);
}

void release_bytes(void* p, void*)
{
    mxFree(p);
}

bool all_finite(const double* v, Index n)
{
    for (Index i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// A number for a message, with Inf and NaN spelt as MATLAB spells them.
const char* spell(char (&buf)[32], double v, int digits)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Inf" : "-Inf";
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

} // namespace

System read_system(int nlhs, int max_outputs, int nrhs, const mxArray* const prhs[])
{
    if (nrhs < 2)
        fail("velkard:need2Inputs", "At least two inputs required.");
    if (nlhs > max_outputs)
        fail("velkard:tooManyInputs", "Too many output arguments.");

    const mwSize len = length(prhs[0]);
    if (length(prhs[1]) != len)
        fail("velkard:sizesDoNotMatch", "Sizes of input vectors do not match.");

    // A third input of length 1 is pmax, even when n = 1.
    System s;
    s.inputs = nrhs;
    if (nrhs > 2) {
        const mwSize m3 = length(prhs[2]);
        if (m3 != 1 && m3 != len)
            fail("velkard:sizesDoNotMatch",
                 "Sizes of input vectors do not match.");
        s.general = m3 != 1;
    }

    const int nvec = s.general ? 3 : 2;
    for (int i = 0; i < nvec; ++i)
        check_readable(prhs[i], len);
    for (int i = 0; i < nvec; ++i)
        if (mxIsComplex(prhs[i]))
            fail("velkard:complexInput", "Inputs must be real.");

    if (s.general) {
        s.c = mxGetPr(prhs[0]);
        s.r = mxGetPr(prhs[1]);
        s.b = mxGetPr(prhs[2]);
    } else {
        s.r = mxGetPr(prhs[0]);
        s.b = mxGetPr(prhs[1]);
    }

    const int pmax_input = nvec;
    s.pmax = nrhs > pmax_input ? read_pmax(prhs[pmax_input], s.general) : kDefaultPmax;

    // n and the (pmax + 2) n reals of vwork must be countable in Index, which
    // velkard_lvwork checks, and their bytes in size_t. lwork is at most
    // 2,747,998 for pmax <= 200, and an rwork of 3n reals is no longer than
    // vwork, since pmax >= 1 here.
    const uint64_t size_max = std::numeric_limits<size_t>::max() / sizeof(double);
    if (static_cast<uint64_t>(len) > static_cast<uint64_t>(VELKARD_INDEX_MAX))
        fail("velkard:tooLarge", "The system is too large to solve.");
    s.n = static_cast<Index>(len);
    s.lvwork = velkard_lvwork(s.n, s.pmax);
    if (s.lvwork < 0 || static_cast<uint64_t>(s.lvwork) > size_max)
        fail("velkard:tooLarge", "The system is too large to solve.");
    s.lwork = velkard_lwork(s.pmax);
    s.lcwork = velkard_lcwork(s.n);
    if (s.lcwork < 0 || static_cast<uint64_t>(s.lcwork) > size_max)
        fail("velkard:tooLarge", "The system is too large to solve.");
    return s;
}

Storage obtain_storage(const System& s, mxArray* plhs[], bool refined)
{
    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(s.n), 1, mxREAL);
    Storage st;
    st.x = obtain(s.n);
    st.work = obtain(s.lwork);
    st.vwork = obtain(s.lvwork);
    if (s.general)
        st.wwork = obtain(s.lvwork);
    if (refined)
        st.rwork = obtain(3 * s.n);
    st.cwork = obtain(s.lcwork);
    return st;
}

const velkard::Allocator kMexAllocator = {obtain_bytes, release_bytes, nullptr};

void check_info(const System& s, Index info)
{
    if (info == 3)
        fail("velkard:outOfMemory", "Out of memory for the fallback solve.");
    if (info > 0)
        fail_solve(s.general);
}

void return_outputs(const System& s, Storage& st, int nlhs, mxArray* plhs[],
                    const double* scalars)
{
    if (s.n > 0)
        std::memcpy(mxGetPr(plhs[0]), st.x, static_cast<size_t>(s.n) * sizeof(double));
    for (int k = 1; k < nlhs; ++k)
        plhs[k] = mxCreateDoubleScalar(scalars[k - 1]);

    mxFree(st.cwork);
    if (st.rwork)
        mxFree(st.rwork);
    if (st.wwork)
        mxFree(st.wwork);
    mxFree(st.vwork);
    mxFree(st.work);
    mxFree(st.x);
    st = Storage();
}

void warn_after_solve(const System& s, const mxArray* const prhs[], const double* x,
                      double cond1, const double* berr, const Index* path, double eta)
{
    static const char* const names[2][3] = {{"t", "b", ""}, {"c", "r", "b"}};
    const int nvec = s.general ? 3 : 2;
    char m[32], k[32], len[32];
    // The inputs after pmax are not read. With n = 1 a call of four inputs
    // meant as the general form reads as the symmetric one: say how.
    const int first_ignored = nvec + 2;
    if (s.inputs >= first_ignored) {
        char which[48];
        if (s.inputs == first_ignored)
            std::snprintf(which, sizeof which, "Input %d is", first_ignored);
        else
            std::snprintf(which, sizeof which, "Inputs %d to %d are", first_ignored,
                          s.inputs);
        mexWarnMsgIdAndTxt(
            "velkard:ignoredInput",
            "%s not read: the call was read as %s, with pmax = %s from input %d%s.",
            which, s.general ? "the general form (c, r, b, pmax)"
                             : "the symmetric form (t, b, pmax)",
            spell(m, static_cast<double>(s.pmax), 17), nvec + 1,
            s.general ? "" : " (a third input of length 1 is pmax)");
    }
    for (int i = 0; i < nvec; ++i) {
        const double rows = static_cast<double>(mxGetM(prhs[i]));
        const double cols = static_cast<double>(mxGetN(prhs[i]));
        if (rows > 1 && cols > 1)
            mexWarnMsgIdAndTxt(
                "velkard:matrixInput",
                "Input %d (%s) is a %s-by-%s matrix: only its first %s "
                "elements, in column order, are used.",
                i + 1, names[s.general][i], spell(m, rows, 17), spell(k, cols, 17),
                spell(len, static_cast<double>(s.n), 17));
    }
    if (s.general) {
        const double c1 = s.c[0], r1 = s.r[0];
        if (c1 != r1 && !(std::isnan(c1) && std::isnan(r1)))
            mexWarnMsgIdAndTxt(
                "velkard:diagonalConflict",
                "First element of input column does not match first element "
                "of input row (c(1) = %s, r(1) = %s): r(1) is the diagonal "
                "here, unlike in toeplitz (c, r), where the column wins.",
                spell(m, c1, 15), spell(k, r1, 15));
    }
    bool inputs_finite = true;
    for (int i = 0; i < nvec; ++i)
        inputs_finite = inputs_finite && all_finite(mxGetPr(prhs[i]), s.n);
    if (!inputs_finite)
        return;

    // The figures of the message: cond1, and berr where it is known.
    char c[32], be[32], figures[80];
    if (berr)
        std::snprintf(figures, sizeof figures, "cond1 = %s, berr = %s",
                      spell(c, cond1, 3), spell(be, *berr, 3));
    else
        std::snprintf(figures, sizeof figures, "cond1 = %s", spell(c, cond1, 3));
    const double limit = 1.0 / std::numeric_limits<double>::epsilon();
    if (!all_finite(x, s.n))
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is singular to working precision: x has "
                           "entries that are not finite (cond1 = %s).", spell(c, cond1, 3));
    else if (berr ? *berr <= kGoodBerr : cond1 < limit) {
        if (path && *path == 3)
            mexWarnMsgIdAndTxt("velkard:inaccurate",
                               "No method reached a small backward error "
                               "(eta = %s). Results may be inaccurate.",
                               spell(be, eta, 3));
    } else if (cond1 < limit)
        mexWarnMsgIdAndTxt("velkard:refinementStalled",
                           "Refinement ended with a large backward error "
                           "(%s). Results may be inaccurate.", figures);
    else if (!std::isfinite(cond1))
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is singular to working precision or badly "
                           "scaled (%s). Results may be inaccurate.", figures);
    else
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is close to singular or badly scaled "
                           "(%s). Results may be inaccurate.", figures);
}

} // namespace gateway

// The 64-bit Linux MEX files name the MEX interface they were built for.
#ifdef VELKARD_MEX_VERSION
extern "C" VELKARD_MEX_EXPORT const char* mexVersion(void)
{
    return "MATLAB R14 native";
}
#endif
