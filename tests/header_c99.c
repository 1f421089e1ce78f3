/* Compiled as strict C99: the public header must be plain C, and its size
 * macros integer constant expressions that can bound arrays. */
#include "velkard.h"

void (*const velkard_header_c99_probe)(const Index*, const double*,
                                       const double*, const Index*,
                                       const Index*, double*, double*,
                                       double*, double*, double*, Index*,
                                       double*, Index*) = dsytep;

/* A negative array size stops the compilation where a size is wrong. */
typedef char velkard_lwork_1[VELKARD_LWORK(1) == 7 ? 1 : -1];
typedef char velkard_lwork_10[VELKARD_LWORK(10) == 598 ? 1 : -1];
typedef char velkard_lwork_200[VELKARD_LWORK(200) == 2747998 ? 1 : -1];
typedef char velkard_lvwork_6_10[VELKARD_LVWORK(6, 10) == 72 ? 1 : -1];

double velkard_header_c99_work[VELKARD_LWORK(2)];
