/* libmwblas: the BLAS library of the MEX interface, as MEX files link
 * MATLAB's (mex -lmwblas). It has no code of its own: the library is the
 * routines that the link takes from a static BLAS archive of the target
 * (see mexhost/CMakeLists.txt), exported under their Fortran names with a
 * trailing underscore and integers of the width of a pointer, as MATLAB's
 * libmwblas has them on Linux. */
typedef int mexhost_mwblas_has_no_code;
