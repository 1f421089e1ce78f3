/*
 * mex.h: the MEX interface that velkard's gateway is written against, as
 * provided by our own host layer (libmx, libmex).
 *
 * Usable from C and C++; every function has C linkage. Arrays keep their
 * real and imaginary parts in separate buffers: mxGetPr gives the real part,
 * mxGetPi the imaginary part.
 *
 * Behaviour a MEX file can rely on:
 *   - mexErrMsgIdAndTxt does not return; the call ends in an error, and the
 *     host releases every block from mxCalloc and every array created during
 *     the call.
 *   - mexWarnMsgIdAndTxt returns, unless the host has the warning's
 *     identifier set to be an error (as MATLAB's warning('error', id) does):
 *     then it ends the call like mexErrMsgIdAndTxt, with the warning's
 *     identifier and message.
 *   - mxCalloc zero-fills; a request it cannot satisfy (including one whose
 *     count times size overflows) raises the error "MATLAB:nomem" in the same
 *     way, so it never returns NULL.
 *   - The data buffer of an array holds exactly its elements (nzmax of them
 *     for a sparse array). For an empty array it is a distinct zero-length
 *     block: never NULL and never shared, so that any read of it is out of
 *     bounds.
 *   - mxGetPr and mxGetPi accept double arrays only (full or sparse); on any
 *     other class they raise "mexhost:notDouble" instead of handing out data
 *     that would be read as reals.
 *   - Passing anything but a live array to the functions below raises
 *     "mexhost:invalidArray".
 *
 * Not thread-safe: one call at a time, on one thread.
 */
#ifndef MEXHOST_MEX_H
#define MEXHOST_MEX_H

#include <stddef.h>

#if defined(_WIN32)
#  define MEXHOST_EXPORT __declspec(dllexport)
#  define MEXHOST_IMPORT __declspec(dllimport)
#else
#  define MEXHOST_EXPORT __attribute__((visibility("default")))
#  define MEXHOST_IMPORT __attribute__((visibility("default")))
#endif

/* MX_API marks the functions of libmx, MEX_API those of libmex; each
 * library defines its own MEXHOST_BUILDING_* macro while it is compiled. */
#if defined(MEXHOST_BUILDING_MX)
#  define MX_API MEXHOST_EXPORT
#else
#  define MX_API MEXHOST_IMPORT
#endif
#if defined(MEXHOST_BUILDING_MEX)
#  define MEX_API MEXHOST_EXPORT
#else
#  define MEX_API MEXHOST_IMPORT
#endif

#if defined(__GNUC__)
#  define MEXHOST_NORETURN __attribute__((noreturn))
#  define MEXHOST_PRINTF(f, a) __attribute__((format(printf, f, a)))
#elif defined(_MSC_VER)
#  define MEXHOST_NORETURN __declspec(noreturn)
#  define MEXHOST_PRINTF(f, a)
#else
#  define MEXHOST_NORETURN
#  define MEXHOST_PRINTF(f, a)
#endif

/* MATLAB's matrix.h gives each function whose arguments or result are
 * sizes two versioned entry points, and maps the plain name to one of them:
 * _730, with size_t sizes, where array dimensions are 64 bits wide (64-bit
 * MEX files built with large array dimensions, the default), and _700, with
 * int sizes, for the compatible 32-bit dimensions (the only ones of 32-bit
 * MATLAB). A MEX file built with this header imports the versioned name, as
 * one built by MATLAB's mex does, and libmx exports the versioned names
 * alone, so that no MEX file built here can depend on a plain name that
 * MATLAB's libmx does not provide. The functions without size arguments
 * (mxGetM, mxGetPr, mxCalloc, mexErrMsgIdAndTxt, ...) have one name. */
#if defined(_WIN64) || defined(__LP64__)
#  define MEXHOST_LARGE_ARRAY_DIMS 1
#  define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#  define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#else
#  define MEXHOST_LARGE_ARRAY_DIMS 0
#  define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#  define mxGetNumberOfDimensions mxGetNumberOfDimensions_700
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes and indices: unsigned, of the width of a pointer. */
typedef size_t mwSize;
typedef size_t mwIndex;

typedef struct mxArray_s mxArray;

typedef enum {
    mxREAL = 0,
    mxCOMPLEX = 1
} mxComplexity;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

/* The entry point that every MEX file defines. plhs has room for
 * max(nlhs, 1) outputs. Declared here with default visibility so that a MEX
 * file built with hidden visibility still exports it. */
MEXHOST_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                const mxArray* prhs[]);

/* Dimensions. mxGetN is the product of all dimensions after the first. */
MX_API mwSize mxGetM(const mxArray* a);
MX_API mwSize mxGetN(const mxArray* a);
MX_API mwSize mxGetNumberOfElements(const mxArray* a);
#if MEXHOST_LARGE_ARRAY_DIMS
MX_API mwSize mxGetNumberOfDimensions_730(const mxArray* a);
#else
MX_API int mxGetNumberOfDimensions_700(const mxArray* a);
#endif
MX_API int mxIsEmpty(const mxArray* a);

/* Class, complexity and storage queries: nonzero when true. */
MX_API mxClassID mxGetClassID(const mxArray* a);
MX_API int mxIsDouble(const mxArray* a);
MX_API int mxIsSingle(const mxArray* a);
MX_API int mxIsNumeric(const mxArray* a);
MX_API int mxIsLogical(const mxArray* a);
MX_API int mxIsChar(const mxArray* a);
MX_API int mxIsCell(const mxArray* a);
MX_API int mxIsStruct(const mxArray* a);
MX_API int mxIsSparse(const mxArray* a);
MX_API int mxIsComplex(const mxArray* a);

/* Data of a double array: the real part, and the imaginary part (NULL for a
 * real array). Column-major. */
MX_API double* mxGetPr(const mxArray* a);
MX_API double* mxGetPi(const mxArray* a);

/* Copy n reals from px to y, and from y to px. */
MX_API void mxCopyPtrToReal8(const double* px, double* y, mwSize n);
MX_API void mxCopyReal8ToPtr(const double* y, double* px, mwSize n);

/* New zero-filled m-by-n double array, and new 1-by-1 real double array.
 * The _700 form raises "MATLAB:nomem" for a negative size. */
#if MEXHOST_LARGE_ARRAY_DIMS
MX_API mxArray* mxCreateDoubleMatrix_730(size_t m, size_t n,
                                         mxComplexity complexity);
#else
MX_API mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity);
#endif
MX_API mxArray* mxCreateDoubleScalar(double value);

/* Releases an array created during the current call (or, outside a call,
 * any array); NULL is ignored. */
MX_API void mxDestroyArray(mxArray* a);

/* Zero-filled storage for n elements of the given size, and its release.
 * mxFree(NULL) does nothing. */
MX_API void* mxCalloc(mwSize n, mwSize size);
MX_API void mxFree(void* p);

/* Ends the call with an error: identifier and printf-style message. */
MEX_API MEXHOST_NORETURN void mexErrMsgIdAndTxt(const char* identifier,
                                                const char* format, ...)
    MEXHOST_PRINTF(2, 3);

/* Issues a warning: identifier and printf-style message. */
MEX_API void mexWarnMsgIdAndTxt(const char* identifier, const char* format,
                                ...) MEXHOST_PRINTF(2, 3);

#ifdef __cplusplus
}
#endif

#endif /* MEXHOST_MEX_H */
