// What the two MEX functions velkard and velkard_refine share: the checks
// of the MATLAB arguments and the choice of form, pmax, the storage of one
// call, the outputs and the warnings after a successful solve. Each gateway
// reads its system here, makes its one solver call and hands its results
// back here; the two differ only in the solver entries and their outputs.
//
// Every failure is a MATLAB error raised with mexErrMsgIdAndTxt, which does
// not return; the host releases what the call obtained with mxCalloc.
#ifndef VELKARD_GATEWAY_COMMON_H
#define VELKARD_GATEWAY_COMMON_H

#include "fallback.h"
#include "mex.h"
#include "refinement.h"
#include "velkard.h"

#if defined(_WIN32)
#define VELKARD_MEX_EXPORT __declspec(dllexport)
#else
#define VELKARD_MEX_EXPORT __attribute__((visibility("default")))
#endif

namespace gateway {

// The system of one call, read from the MATLAB inputs in place:
//   symmetric  f(t, b), f(t, b, pmax): r = t (first row = first column)
//   general    f(c, r, b), f(c, r, b, pmax): c first column, r first row
struct System {
    bool general = false;
    int inputs = 0;             // nrhs: inputs given, read or not
    Index n = 0;
    Index pmax = 0;
    const double* c = nullptr;  // general form only
    const double* r = nullptr;
    const double* b = nullptr;
    Index lwork = 0;            // reals of work
    Index lvwork = 0;           // reals of vwork and of wwork
    Index lcwork = 0;           // reals of cwork
};

// Checks nrhs and nlhs (at most max_outputs outputs), the lengths, the
// form, the classes and complexity of the inputs read, and pmax, in this
// order, before any storage is obtained; raises the error of the first
// check that fails, or returns the system.
System read_system(int nlhs, int max_outputs, int nrhs, const mxArray* const prhs[]);

// x and the workspaces of one call, all from mxCalloc.
struct Storage {
    double* x = nullptr;
    double* work = nullptr;
    double* vwork = nullptr;
    double* wwork = nullptr;  // general form only
    double* rwork = nullptr;  // refined solves only
    double* cwork = nullptr;
};

// Creates output 1 (real n-by-1), then obtains x, work, vwork, wwork
// (general form), for a refined solve rwork of 3n reals, and cwork, in this
// order.
Storage obtain_storage(const System& s, mxArray* plhs[], bool refined);

// The fallback of the checked solves takes its storage from mxCalloc, so
// that MATLAB releases it when the call ends in an error.
extern const velkard::Allocator kMexAllocator;

// Raises "velkard:dsytepFailed" or "velkard:dgetepFailed" when info is 1
// or 2, and "velkard:outOfMemory" when it is 3 (the fallback's storage could
// not be obtained).
void check_info(const System& s, Index info);

// Copies x into output 1, sets output k + 2 to scalars[k] for every output
// requested after the first (nlhs - 1 of them), and releases the storage in
// the reverse order of obtain_storage.
void return_outputs(const System& s, Storage& storage, int nlhs, mxArray* plhs[],
                    const double* scalars);

// The warnings of a successful solve, in this order; they come last, with
// every output in place and the storage released, so that a warning that
// the user has turned into an error ends the call with nothing of it held:
//   velkard:ignoredInput      inputs after pmax were given, and not read
//   velkard:matrixInput       an input read as a vector is a matrix
//   velkard:diagonalConflict  general form, c(1) differs from r(1)
//   velkard:nearlySingular    every value read is finite, and x is not, or
//                             cond1 is Inf, NaN or at least 1/eps and the
//                             backward error berr (null: not known) is not
//                             at most kGoodBerr
//   velkard:inaccurate        every value read is finite, nearlySingular
//                             does not apply, and the checked solve ended on
//                             path 3 (path null: not a checked solve): no
//                             method reached a small backward error eta
//   velkard:refinementStalled every value read is finite, and so is x,
//                             cond1 is below 1/eps and berr is known and not
//                             at most kGoodBerr: the first solve was wrong
//                             beyond what refinement mends, although the
//                             estimate saw no ill-conditioning
void warn_after_solve(const System& s, const mxArray* const prhs[], const double* x,
                      double cond1, const double* berr, const Index* path, double eta);

// A refined x with a componentwise backward error of at most 4 eps (8 unit
// roundoffs) solves a system within a few roundings of each entry of T and
// b: as good an answer as the data allow, not warned about. The refined
// solves go to their fallback above it.
constexpr double kGoodBerr = velkard::kRefineStalled;

} // namespace gateway

#endif
