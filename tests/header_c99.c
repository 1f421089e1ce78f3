/* Compiled as strict C99: the public header must be plain C, and its size
 * macros integer constant expressions that can bound arrays. Compiled twice,
 * as it stands and with VELKARD_NO_INDEX, which must leave the name Index to
 * the program. */
#include "velkard.h"

void (*const velkard_header_c99_probe)(
    const velkard_index*, const double*, const double*, const velkard_index*,
    const velkard_index*, double*, double*, double*, double*, double*,
    velkard_index*, double*, velkard_index*) = dsytep;

#if defined(VELKARD_NO_INDEX)
/* C99 refuses a second typedef of a name: this compiles only when the header
 * declared no Index. */
typedef struct {
    double value;
} Index;
Index velkard_header_c99_own_index = {0.5};
#else
/* Index and velkard_index are one type: a pointer to the one initialised with
 * the address of the other would be a constraint violation otherwise. */
static velkard_index velkard_header_c99_n;
Index* const velkard_header_c99_index = &velkard_header_c99_n;
#endif

/* A negative array size stops the compilation where a size is wrong. */
typedef char velkard_lwork_1[VELKARD_LWORK(1) == 7 ? 1 : -1];
typedef char velkard_lwork_10[VELKARD_LWORK(10) == 598 ? 1 : -1];
typedef char velkard_lwork_200[VELKARD_LWORK(200) == 2747998 ? 1 : -1];
typedef char velkard_lvwork_6_10[VELKARD_LVWORK(6, 10) == 72 ? 1 : -1];

double velkard_header_c99_work[VELKARD_LWORK(2)];
