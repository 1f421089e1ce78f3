/* Solve one symmetric and one general Toeplitz system through libvelkard
 * and print the solution, the two condition estimates and the relative
 * residual ||T x - b||_inf / ||b||_inf. */
#include <math.h>
#include <stdio.h>

#include "velkard.h"

enum { N = 6, PMAX = 10 };

static void report(const char* name, const double* r, const double* c,
                   const double* b, const double* x, double cond1,
                   double cond2)
{
    double res = 0.0, bnorm = 0.0;
    printf("%s system, n = %d\n  x =", name, N);
    for (int i = 0; i < N; ++i)
        printf(" %.15g", x[i]);
    for (int i = 0; i < N; ++i) {
        double s = -b[i];
        for (int j = 0; j < N; ++j)
            s += (j >= i ? r[j - i] : c[i - j]) * x[j];
        if (fabs(s) > res)
            res = fabs(s);
        if (fabs(b[i]) > bnorm)
            bnorm = fabs(b[i]);
    }
    printf("\n  cond1 = %.6g  cond2 = %.6g  residual = %.3g\n", cond1, cond2,
           res / bnorm);
}

int main(void)
{
    const double t[N] = {4.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
    const double r[N] = {5.0, 1.0, -2.0, 0.5, 0.0, 1.0};
    const double c[N] = {5.0, 3.0, 1.0, -1.0, 0.25, 2.0};
    const double b[N] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const Index n = N, pmax = PMAX, job = 0;
    double work[VELKARD_LWORK(PMAX)], vwork[VELKARD_LVWORK(N, PMAX)];
    double wwork[VELKARD_LVWORK(N, PMAX)];
    double x[N], cond1, cond2, sigma;
    Index nlook, info;

    dsytep(&n, t, b, &pmax, &job, work, vwork, x, &cond1, &cond2, &nlook,
           &sigma, &info);
    if (info != 0) {
        fprintf(stderr, "dsytep failed with info = %ld\n", (long)info);
        return 1;
    }
    report("symmetric", t, t, b, x, cond1, cond2);

    dgetep(&n, r, c, b, &pmax, &job, work, vwork, wwork, x, &cond1, &cond2,
           &nlook, &sigma, &info);
    if (info != 0) {
        fprintf(stderr, "dgetep failed with info = %ld\n", (long)info);
        return 1;
    }
    report("general", r, c, b, x, cond1, cond2);
    return 0;
}
