/* Compiled as strict C99: the public header must be plain C. */
#include "velkard.h"

void (*const velkard_header_c99_probe)(const Index*, const double*,
                                       const double*, const Index*,
                                       const Index*, double*, double*,
                                       double*, double*, double*, Index*,
                                       double*, Index*) = dsytep;
