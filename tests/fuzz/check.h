// The invariants that every fuzz target checks: the solver entries' contract
// on one call, and the accuracy of a solution against a dense LU oracle.
#ifndef VELKARD_FUZZ_CHECK_H
#define VELKARD_FUZZ_CHECK_H

#include <string>

#include "fuzzcase.h"

namespace vf {

// Results of one solver call.
struct Outcome {
    Index info = 0, nlook = 0;
    double cond1 = 0.0, cond2 = 0.0;
    Vec x, sigma;
    double sentinel = 0.0;  // the value outputs held before the call
    double berr = 0.0;      // refined solves only
    Index iter = 0;
    double eta = 0.0;       // checked solves only
    Index path = 0;
};

// Prints the message and the case in a form that can be pasted into a test
// (hexadecimal floating point), then aborts so that the fuzzer keeps the
// input. routine names the entry that failed, by default the solver entry.
[[noreturn]] void fail(const SolverCase& c, bool general, const std::string& what,
                       const char* routine = nullptr);

// Runs dsytep (general = false, r is t) or dgetep on the case with every
// array an allocation of exactly its length, and checks what one call must
// satisfy: info in {0, 1, 2}, inputs unchanged, what stays unwritten for each
// status and, for the second run of a case (first set, job != 0), what must
// have been written, the structure of sigma and its agreement with nlook,
// cond1 and cond2. Scratch arrays start filled with fill, outputs with
// sentinel.
Outcome run_checked(const SolverCase& c, bool general, Index job, double fill,
                    double sentinel, const Outcome* first);

// Everything for one case: runs with job = 0 and with job = 1, scratch
// filled with different values and (general solver) c(1) of the other sign,
// none of which may change x, cond1, cond2, nlook or info; then the accuracy
// check. Returns the job = 0 outcome.
Outcome check_solver_case(const SolverCase& c, bool general);

// The checked solve of the case, dsytsc (general = false) or dgetsc, with
// every array an allocation of exactly its length and scratch NaN-filled,
// against first, the job = 0 outcome of the solver entry on the same case:
// inputs unchanged; the same info, nlook, cond1 and cond2 where the data
// are not scaled (info 1 always the same); on info 1 x,
// eta and path unwritten, on info 2 eta and path unwritten; on success
// path in 0 .. 3, eta the normwise backward error of x recomputed in long
// double (within 1e-6 relative plus (n + 32) eps absolute: the product is
// in working precision, and its rounding errors are of ||T|| ||x||, not of
// the residual), path 3 whenever eta is above 2^-44 or NaN, and path 0 only
// with x the first solve's to the bit where no scaling applies. Returns
// the checked solve's outcome.
Outcome check_checked_case(const SolverCase& c, bool general, const Outcome& first);

// The refined solve of the case, dsytir (general = false) or dgetir, with
// every array an allocation of exactly its length and scratch NaN-filled,
// against first, the outcome of the checked solve (check_checked_case) on
// the same case, whose x it starts from: inputs unchanged; the same info,
// nlook, cond1 and cond2; on failure the checked solve's x and berr and
// iter unwritten; on success iter in 0 .. 10 (five steps with the
// look-ahead, five with the fallback), and either a non-finite checked x
// returned as it is with berr = Inf and iter = 0, or a finite x whose
// backward error (dsytrr, dgetrr) is berr and is no larger than the
// checked x's, with a step taken exactly when the checked x's is above
// 2^-53. Returns the refined solve's outcome (info, x, cond1, cond2,
// nlook, berr and iter).
Outcome check_refined_case(const SolverCase& c, bool general, const Outcome& first);

// The accuracy invariant for an outcome with info = 0: when the inputs are
// finite and of moderate scale and LU says T is well conditioned, the
// relative residual ||T x - b|| / (||T|| ||x||) is small.
void check_accuracy(const SolverCase& c, bool general, const Outcome& o);

// ||T x - b||_inf / (||T||_inf ||x||_inf) (vt::residual), with 0 for
// T x = b exactly and +inf where that is NaN.
double relative_residual(const SolverCase& c, bool general, const Vec& x);

// The 1-norm condition number of T by LAPACK (dgetrf, dgecon); infinite
// when T is singular.
double condition_number(const SolverCase& c, bool general);

} // namespace vf

#endif
