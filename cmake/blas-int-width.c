/* Prints the width in bytes of the integers that the BLAS linked with this
 * program takes: 4 or 8. dasum_ gets n through a pointer to eight bytes
 * whose first four hold the 32-bit integer 3 and whose last four hold -1:
 * a BLAS with 32-bit integers reads n = 3 and sums the three entries (7), a
 * BLAS with 64-bit integers reads a negative n on a little-endian machine
 * and returns 0 without reading x. incx is 1 at either width. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

double dasum_(const void* n, const double* x, const void* incx);

int main(void)
{
    const int32_t words[2] = {3, -1};
    const int64_t one = 1;
    const uint16_t probe = 1;
    unsigned char first;
    int64_t n;
    const double x[3] = {1.0, -2.0, 4.0};
    double s;

    memcpy(&first, &probe, 1);
    if (first != 1) {
        printf("big-endian\n");
        return 1;
    }
    memcpy(&n, words, sizeof n);
    s = dasum_(&n, x, &one);
    if (s == 7.0)
        printf("4\n");
    else if (s == 0.0)
        printf("8\n");
    else {
        printf("dasum gave %g\n", s);
        return 1;
    }
    return 0;
}
