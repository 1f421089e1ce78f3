// dsytsc: solve a real symmetric Toeplitz system T x = b with dsytep and
// check the solution; refine it, or solve by a stable fallback, where its
// backward error is too large.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals
//   b      in      right-hand side, n reals
//   pmax   in      largest block size, as for dsytep
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals,
//                  as for dsytep
//   vwork  scratch n*(pmax + 2) reals, as for dsytep
//   cwork  scratch 26n + 16 reals (velkard_lcwork(n))
//   x      out     solution, n reals
//   cond1  out     cond1 of the first solve (dsytep)
//   cond2  out     cond2 of the first solve
//   nlook  out     nlook of the first solve
//   eta    out     normwise backward error of x,
//                  ||b - T x||_inf / (||T||_inf ||x||_inf + ||b||_inf)
//   path   out     0 the first solution passed the check; 1 refined; 2 from
//                  the fallback; 3 none reached the threshold, and x is the
//                  solution of smallest eta
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular
//                  step of dsytep; 3 the fallback's storage could not be
//                  obtained (x, eta and path = 3 those of the best solution
//                  before it)
//
// Data whose largest entry is far from 1 are first scaled by powers of two,
// which is exact, and x is scaled back; in the range where nothing is scaled
// a solution that passes the check is dsytep's to the bit. The check takes
// a residual in O(n log n); a solution above 256 eps is refined with
// dsytep, and one that stays above it is solved again by a pivoted method
// that does not depend on the leading blocks, with storage of about 16 n^2
// bytes obtained with malloc while it runs. On info 1 or 2 eta and path are
// not written, and x is what dsytep left.
#include "checked_solve.h"

using namespace velkard;

namespace velkard {

void sytsc(const Index* n, const double* t, const double* b,
           const Index* pmax, double* work, double* vwork, double* cwork,
           double* x, double* cond1, double* cond2, Index* nlook, double* eta,
           Index* path, Index* info, const Allocator& alloc)
{
    const Index job = 0;
    const auto first = [&](const double* ts, const double*, const double* bs,
                           double* xs) {
        double sigma = 0.0;
        dsytep(n, ts, bs, pmax, &job, work, vwork, xs, cond1, cond2, nlook,
               &sigma, info);
        return *info;
    };
    const auto again = [&](const double* ts, const double*, const double* rhs,
                           double* d) {
        double c1 = 0.0, c2 = 0.0, sigma = 0.0;
        Index nl = 0, status = 0;
        dsytep(n, ts, rhs, pmax, &job, work, vwork, d, &c1, &c2, &nl, &sigma,
               &status);
        return status;
    };
    if (*n < 1 || *pmax < 1) {
        first(t, t, b, x);
        return;
    }
    checked_solve(*n, t, t, b, true, first, again, cwork, x, eta, path, info,
                  alloc);
}

} // namespace velkard

extern "C" void dsytsc(const Index* n, const double* t, const double* b,
                       const Index* pmax, double* work, double* vwork,
                       double* cwork, double* x, double* cond1, double* cond2,
                       Index* nlook, double* eta, Index* path, Index* info)
{
    sytsc(n, t, b, pmax, work, vwork, cwork, x, cond1, cond2, nlook, eta,
          path, info, kSystemAllocator);
}
