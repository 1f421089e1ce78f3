// dgetsc: solve a real general Toeplitz system T x = b with dgetep and
// check the solution; refine it, or solve by a stable fallback, where its
// backward error is too large.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm of
//                  cond1 and cond2 (and the scale, below)
//   b      in      right-hand side, n reals
//   pmax   in      largest block size, as for dgetep
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals,
//                  as for dgetep
//   vwork  scratch n*(pmax + 2) reals, as for dgetep
//   wwork  scratch n*(pmax + 2) reals, as for dgetep
//   cwork  scratch 26n + 16 reals (velkard_lcwork(n))
//   x      out     solution, n reals
//   cond1  out     cond1 of the first solve (dgetep)
//   cond2  out     cond2 of the first solve
//   nlook  out     nlook of the first solve
//   eta    out     normwise backward error of x,
//                  ||b - T x||_inf / (||T||_inf ||x||_inf + ||b||_inf)
//   path   out     0 the first solution passed the check; 1 refined; 2 from
//                  the fallback; 3 none reached the threshold, and x is the
//                  solution of smallest eta
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular
//                  step of dgetep; 3 the fallback's storage could not be
//                  obtained (x, eta and path = 3 those of the best solution
//                  before it)
//
// As dsytsc, with dgetep for the first solve and the refinement. r and c
// are scaled by one power of two, chosen from the largest entry of both.
#include "checked_solve.h"

using namespace velkard;

namespace velkard {

void getsc(const Index* n, const double* r, const double* c, const double* b,
           const Index* pmax, double* work, double* vwork, double* wwork,
           double* cwork, double* x, double* cond1, double* cond2,
           Index* nlook, double* eta, Index* path, Index* info,
           const Allocator& alloc)
{
    const Index job = 0;
    const auto first = [&](const double* rs, const double* cs,
                           const double* bs, double* xs) {
        double sigma = 0.0;
        dgetep(n, rs, cs, bs, pmax, &job, work, vwork, wwork, xs, cond1,
               cond2, nlook, &sigma, info);
        return *info;
    };
    const auto again = [&](const double* rs, const double* cs,
                           const double* rhs, double* d) {
        double c1 = 0.0, c2 = 0.0, sigma = 0.0;
        Index nl = 0, status = 0;
        dgetep(n, rs, cs, rhs, pmax, &job, work, vwork, wwork, d, &c1, &c2,
               &nl, &sigma, &status);
        return status;
    };
    if (*n < 1 || *pmax < 1) {
        first(r, c, b, x);
        return;
    }
    checked_solve(*n, r, c, b, false, first, again, cwork, x, eta, path, info,
                  alloc);
}

} // namespace velkard

extern "C" void dgetsc(const Index* n, const double* r, const double* c,
                       const double* b, const Index* pmax, double* work,
                       double* vwork, double* wwork, double* cwork, double* x,
                       double* cond1, double* cond2, Index* nlook, double* eta,
                       Index* path, Index* info)
{
    getsc(n, r, c, b, pmax, work, vwork, wwork, cwork, x, cond1, cond2, nlook,
          eta, path, info, kSystemAllocator);
}
