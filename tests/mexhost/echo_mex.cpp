// echo_mex: a tiny MEX file for the host's own tests. It uses only the MEX
// interface and holds no object with a destructor, as a MEX file must when
// errors unwind with longjmp.
//
// The first input is a command code:
//   0  echo: output k is a copy of input k + 1 (double, real or complex)
//   1  allocate: for each count c in input 2, a block of c reals from
//      mxCalloc; each is checked to be zero, filled to its end, and all are
//      freed in reverse order. Output 1 counts the nonzero reals found.
//   2  fail: creates output 1, takes one block of 4 reals and raises
//      "mexhostEcho:failed" with a message that formats the command code.
//   3  leak: takes a block of 3 reals and a 2-by-2 temporary array and
//      releases neither; output 1 is the scalar 1.
//   4  warn: warns "mexhostEcho:first", creates output 1 (the scalar 4),
//      takes a block of 2 reals, warns "mexhostEcho:second", frees the block
//      and returns.
#include "mex.h"

// Has default visibility only through this attribute: the file is built
// with hidden visibility, so the next function stays unexported.
extern "C" MEXHOST_EXPORT const char* mexhostEchoName(void)
{
    return "echo_mex";
}

extern "C" double mexhostEchoHidden(const double* v, mwSize n)
{
    double nonzero = 0;
    for (mwSize i = 0; i < n; ++i)
        if (v[i] != 0)
            nonzero += 1;
    return nonzero;
}

static mxArray* copy_of(const mxArray* in)
{
    const mwSize m = mxGetM(in);
    const mwSize n = mxGetN(in);
    const int complex = mxIsComplex(in);
    mxArray* out = mxCreateDoubleMatrix(m, n, complex ? mxCOMPLEX : mxREAL);
    mxCopyReal8ToPtr(mxGetPr(in), mxGetPr(out), m * n);
    if (complex)
        mxCopyReal8ToPtr(mxGetPi(in), mxGetPi(out), m * n);
    return out;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs < 1 || !mxIsDouble(prhs[0]) || mxIsEmpty(prhs[0]))
        mexErrMsgIdAndTxt("mexhostEcho:noCommand", "No command given.");
    double command = 0;
    mxCopyPtrToReal8(mxGetPr(prhs[0]), &command, 1);

    if (command == 0) {
        for (int k = 1; k < nrhs && k - 1 < (nlhs > 0 ? nlhs : 1); ++k)
            plhs[k - 1] = copy_of(prhs[k]);
    } else if (command == 1) {
        const mwSize nblocks = nrhs > 1 ? mxGetNumberOfElements(prhs[1]) : 0;
        double** blocks = static_cast<double**>(mxCalloc(nblocks, sizeof(double*)));
        double nonzero = 0;
        for (mwSize b = 0; b < nblocks; ++b) {
            const mwSize count = static_cast<mwSize>(mxGetPr(prhs[1])[b]);
            blocks[b] = static_cast<double*>(mxCalloc(count, sizeof(double)));
            nonzero += mexhostEchoHidden(blocks[b], count);
            for (mwSize i = 0; i < count; ++i)
                blocks[b][i] = 1.0;
        }
        for (mwSize b = nblocks; b > 0; --b)
            mxFree(blocks[b - 1]);
        mxFree(blocks);
        plhs[0] = mxCreateDoubleScalar(nonzero);
    } else if (command == 2) {
        plhs[0] = mxCreateDoubleMatrix(3, 1, mxREAL);
        mxCalloc(4, sizeof(double));
        mexErrMsgIdAndTxt("mexhostEcho:failed", "Command %d failed.",
                          static_cast<int>(command));
    } else if (command == 3) {
        mxCalloc(3, sizeof(double));
        mxCreateDoubleMatrix(2, 2, mxREAL);
        plhs[0] = mxCreateDoubleScalar(1);
    } else if (command == 4) {
        mexWarnMsgIdAndTxt("mexhostEcho:first", "First warning %d.",
                           static_cast<int>(command));
        plhs[0] = mxCreateDoubleScalar(4);
        void* block = mxCalloc(2, sizeof(double));
        mexWarnMsgIdAndTxt("mexhostEcho:second", "Second warning.");
        mxFree(block);
    } else {
        mexErrMsgIdAndTxt("mexhostEcho:badCommand", "Unknown command %g.",
                          command);
    }
}
