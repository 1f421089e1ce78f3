// mexFunction for velkard: solve a real Toeplitz system from MATLAB.
//
//   x = velkard(t, b)            symmetric T with first column t, pmax = 10
//   x = velkard(t, b, pmax)      symmetric, block sizes up to pmax
//   x = velkard(c, r, b)         general T with first column c, first row r
//   x = velkard(c, r, b, pmax)   general, block sizes up to pmax
//   [x, cond1, cond2, nlook] = velkard(...)
//
// The gateway checks the arguments, sizes the storage from n and pmax, makes
// one solver call with job = 0 and returns x with up to three diagnostics.
// It reads the inputs in place and never writes them. Every failure is a
// MATLAB error; mexErrMsgIdAndTxt does not return, and the host releases what
// the call obtained with mxCalloc. After a successful solve it warns where
// the result may not be what the user meant; the outputs stay as they are.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mex.h"
#include "velkard.h"

#if defined(_WIN32)
#define VELKARD_MEX_EXPORT __declspec(dllexport)
#else
#define VELKARD_MEX_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr Index kDefaultPmax = 10;
constexpr Index kPmaxLimit = 200;

void fail(const char* id, const char* message)
{
    mexErrMsgIdAndTxt(id, "%s", message);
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
// for; a NaN has no truncation and is rejected on its own.
Index read_pmax(const mxArray* a, const char* failed_id,
                const char* failed_message)
{
    check_readable(a, 1);
    const double v = mxGetPr(a)[0];
    if (std::isnan(v))
        fail("velkard:pmaxNotANumber", "The pmax value is not a number.");
    if (v >= static_cast<double>(kPmaxLimit + 1))
        fail("velkard:pmaxTooLarge", "The pmax value is too large.");
    if (v < 1.0)
        fail(failed_id, failed_message);
    return static_cast<Index>(v);
}

double* obtain(Index count)
{
    return static_cast<double*>(mxCalloc(static_cast<size_t>(count), sizeof(double)));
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

// The warnings of a successful solve. They come last, with every output in
// place and the storage released, so that a warning the user has turned into
// an error ends the call with nothing of it held.
//   velkard:matrixInput       an input read as a vector is a matrix
//   velkard:diagonalConflict  general form, c(1) differs from r(1)
//   velkard:nearlySingular    the inputs are finite, and x is not or cond1
//                             is Inf, NaN or at least 1/eps
void warn_after_solve(bool general, const mxArray* const prhs[], Index n,
                      const double* x, double cond1)
{
    static const char* const names[2][3] = {{"t", "b", ""}, {"c", "r", "b"}};
    const int nvec = general ? 3 : 2;
    char m[32], k[32], len[32];
    for (int i = 0; i < nvec; ++i) {
        const double rows = static_cast<double>(mxGetM(prhs[i]));
        const double cols = static_cast<double>(mxGetN(prhs[i]));
        if (rows > 1 && cols > 1)
            mexWarnMsgIdAndTxt(
                "velkard:matrixInput",
                "Input %d (%s) is a %s-by-%s matrix: only its first %s "
                "elements, in column order, are used.",
                i + 1, names[general][i], spell(m, rows, 17), spell(k, cols, 17),
                spell(len, static_cast<double>(n), 17));
    }
    if (general) {
        const double c1 = mxGetPr(prhs[0])[0], r1 = mxGetPr(prhs[1])[0];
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
        inputs_finite = inputs_finite && all_finite(mxGetPr(prhs[i]), n);
    const double limit = 1.0 / std::numeric_limits<double>::epsilon();
    if (!inputs_finite)
        return;
    const char* c = spell(m, cond1, 3);
    if (!all_finite(x, n))
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is singular to working precision: x has "
                           "entries that are not finite (cond1 = %s).", c);
    else if (!std::isfinite(cond1))
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is singular to working precision or badly "
                           "scaled (cond1 = %s). Results may be inaccurate.", c);
    else if (cond1 >= limit)
        mexWarnMsgIdAndTxt("velkard:nearlySingular",
                           "Matrix is close to singular or badly scaled "
                           "(cond1 = %s). Results may be inaccurate.", c);
}

} // namespace

#ifdef VELKARD_MEX_VERSION
extern "C" VELKARD_MEX_EXPORT const char* mexVersion(void)
{
    return "MATLAB R14 native";
}
#endif

extern "C" VELKARD_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[])
{
    if (nrhs < 2)
        fail("velkard:need2Inputs", "At least two inputs required.");
    if (nlhs > 4)
        fail("velkard:tooManyInputs", "Too many output arguments.");

    const mwSize len = length(prhs[0]);
    if (length(prhs[1]) != len)
        fail("velkard:sizesDoNotMatch", "Sizes of input vectors do not match.");

    // A third input of length 1 is pmax, even when n = 1.
    bool general = false;
    if (nrhs > 2) {
        const mwSize m3 = length(prhs[2]);
        if (m3 != 1 && m3 != len)
            fail("velkard:sizesDoNotMatch",
                 "Sizes of input vectors do not match.");
        general = m3 != 1;
    }
    const char* failed_id = general ? "velkard:dgetepFailed" : "velkard:dsytepFailed";
    const char* failed_message =
        general ? "subroutine dgetep failed." : "subroutine dsytep failed.";

    const int nvec = general ? 3 : 2;
    for (int i = 0; i < nvec; ++i)
        check_readable(prhs[i], len);
    for (int i = 0; i < nvec; ++i)
        if (mxIsComplex(prhs[i]))
            fail("velkard:complexInput", "Inputs must be real.");

    const double* in1 = mxGetPr(prhs[0]);
    const double* in2 = mxGetPr(prhs[1]);
    const double* in3 = general ? mxGetPr(prhs[2]) : nullptr;

    const int pmax_input = general ? 3 : 2;
    const Index pmax = nrhs > pmax_input
                           ? read_pmax(prhs[pmax_input], failed_id, failed_message)
                           : kDefaultPmax;

    // n and the (pmax + 2) n reals of vwork must be countable in Index, which
    // velkard_lvwork checks, and their bytes in size_t. lwork is at most
    // 2,747,998 for pmax <= 200.
    const uint64_t size_max = std::numeric_limits<size_t>::max() / sizeof(double);
    if (static_cast<uint64_t>(len) > static_cast<uint64_t>(VELKARD_INDEX_MAX))
        fail("velkard:tooLarge", "The system is too large to solve.");
    const Index n = static_cast<Index>(len);
    const Index lvwork = velkard_lvwork(n, pmax);
    if (lvwork < 0 || static_cast<uint64_t>(lvwork) > size_max)
        fail("velkard:tooLarge", "The system is too large to solve.");
    const Index lwork = velkard_lwork(pmax);

    plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
    double* x = obtain(n);
    double* work = obtain(lwork);
    double* vwork = obtain(lvwork);
    double* wwork = general ? obtain(lvwork) : nullptr;

    const Index job = 0;
    double cond1 = 0.0, cond2 = 0.0, sigma = 0.0;
    Index nlook = 0, info = 0;
    if (general)
        dgetep(&n, in2, in1, in3, &pmax, &job, work, vwork, wwork, x, &cond1,
               &cond2, &nlook, &sigma, &info);
    else
        dsytep(&n, in1, in2, &pmax, &job, work, vwork, x, &cond1, &cond2,
               &nlook, &sigma, &info);
    if (info > 0)
        fail(failed_id, failed_message);

    if (n > 0)
        std::memcpy(mxGetPr(plhs[0]), x, static_cast<size_t>(n) * sizeof(double));
    if (nlhs > 1)
        plhs[1] = mxCreateDoubleScalar(cond1);
    if (nlhs > 2)
        plhs[2] = mxCreateDoubleScalar(cond2);
    if (nlhs > 3)
        plhs[3] = mxCreateDoubleScalar(static_cast<double>(nlook));

    if (general)
        mxFree(wwork);
    mxFree(vwork);
    mxFree(work);
    mxFree(x);

    warn_after_solve(general, prhs, n, mxGetPr(plhs[0]), cond1);
}
