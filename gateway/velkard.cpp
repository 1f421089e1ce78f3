// mexFunction for velkard: solve a real Toeplitz system from MATLAB.
//
//   x = velkard(t, b)            symmetric T with first column t, pmax = 10
//   x = velkard(t, b, pmax)      symmetric, block sizes up to pmax
//   x = velkard(c, r, b)         general T with first column c, first row r
//   x = velkard(c, r, b, pmax)   general, block sizes up to pmax
//   [x, cond1, cond2, nlook] = velkard(...)
//
// The gateway checks the arguments and sizes the storage from n and pmax
// (common.cpp), makes one call of the checked solve (dsytsc or dgetsc, with
// its fallback's storage from mxCalloc) and returns x with up to three
// diagnostics of its first solve. It reads the inputs in place and never
// writes them. After a successful solve it warns where the result may not
// be what the user meant; the outputs stay as they are.
#include "checked.h"
#include "common.h"

extern "C" VELKARD_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                               const mxArray* prhs[])
{
    const gateway::System s = gateway::read_system(nlhs, 4, nrhs, prhs);
    gateway::Storage st = gateway::obtain_storage(s, plhs, false);

    double cond1 = 0.0, cond2 = 0.0, eta = 0.0;
    Index nlook = 0, path = 0, info = 0;
    if (s.general)
        velkard::getsc(&s.n, s.r, s.c, s.b, &s.pmax, st.work, st.vwork, st.wwork,
                       st.cwork, st.x, &cond1, &cond2, &nlook, &eta, &path, &info,
                       gateway::kMexAllocator);
    else
        velkard::sytsc(&s.n, s.r, s.b, &s.pmax, st.work, st.vwork, st.cwork, st.x,
                       &cond1, &cond2, &nlook, &eta, &path, &info,
                       gateway::kMexAllocator);
    gateway::check_info(s, info);

    const double scalars[] = {cond1, cond2, static_cast<double>(nlook)};
    gateway::return_outputs(s, st, nlhs, plhs, scalars);
    gateway::warn_after_solve(s, prhs, mxGetPr(plhs[0]), cond1, nullptr, &path, eta);
}
