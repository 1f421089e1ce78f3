// Compiled by the package Makefile only to stop the build when Index and the
// integers of the BLAS that velkard.mex links differ in width: every BLAS
// call would then pass integers of the wrong size.
#include "velkard.h"

static_assert(sizeof(Index) == VELKARD_BLAS_INT_BYTES,
              "Index must have the width of the BLAS integers");
