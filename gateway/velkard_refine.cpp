// mexFunction for velkard_refine: solve a real Toeplitz system from MATLAB
// and refine the solution with residuals in doubled precision.
//
//   x = velkard_refine(t, b)            symmetric T, pmax = 10
//   x = velkard_refine(t, b, pmax)      symmetric, block sizes up to pmax
//   x = velkard_refine(c, r, b)         general T, first column c, first row r
//   x = velkard_refine(c, r, b, pmax)   general, block sizes up to pmax
//   [x, cond1, cond2, nlook, berr, iter] = velkard_refine(...)
//
// The call forms, checks, storage and errors are velkard's (common.cpp);
// the one solver call is dsytir or dgetir, with rwork of 3n reals more and
// the fallback's storage from mxCalloc. cond1, cond2 and nlook are those of
// the first solve, berr the componentwise backward error of the returned x
// and iter the number of refinement steps. velkard:nearlySingular is judged
// on the refined x: a large cond1 is not warned about when berr is small.
#include "checked.h"
#include "common.h"

extern "C" VELKARD_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                               const mxArray* prhs[])
{
    const gateway::System s = gateway::read_system(nlhs, 6, nrhs, prhs);
    gateway::Storage st = gateway::obtain_storage(s, plhs, true);

    double cond1 = 0.0, cond2 = 0.0, berr = 0.0;
    Index nlook = 0, iter = 0, info = 0;
    if (s.general)
        velkard::getir(&s.n, s.r, s.c, s.b, &s.pmax, st.work, st.vwork, st.wwork,
                       st.rwork, st.cwork, st.x, &cond1, &cond2, &nlook, &berr, &iter,
                       &info, gateway::kMexAllocator);
    else
        velkard::sytir(&s.n, s.r, s.b, &s.pmax, st.work, st.vwork, st.rwork, st.cwork,
                       st.x, &cond1, &cond2, &nlook, &berr, &iter, &info,
                       gateway::kMexAllocator);
    gateway::check_info(s, info);

    const double scalars[] = {cond1, cond2, static_cast<double>(nlook), berr,
                              static_cast<double>(iter)};
    gateway::return_outputs(s, st, nlhs, plhs, scalars);
    gateway::warn_after_solve(s, prhs, mxGetPr(plhs[0]), cond1, &berr, nullptr, 0.0);
}
