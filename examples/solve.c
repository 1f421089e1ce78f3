/* Solves three Toeplitz systems through libvelkard and prints, for each, x,
 * the two condition estimates, the number of look-ahead steps and the
 * relative residual ||T x - b||_inf / ||b||_inf:
 *   - a symmetric and a general system, as any Levinson solver solves them;
 *   - a symmetric system with a zero diagonal, whose leading 1-by-1 block
 *     t(1) = 0 is singular although T is not: the classical recursion
 *     (pmax = 1) stops there with info = 2, the default pmax = 10 steps
 *     over it with a 2-by-2 block. */
#include <math.h>
#include <stdio.h>

#include "velkard.h"

enum { N = 6, PMAX = 10 };

/* Every pmax up to PMAX fits the storage sized for PMAX. */
static double work[VELKARD_LWORK(PMAX)];
static double vwork[VELKARD_LVWORK(N, PMAX)], wwork[VELKARD_LVWORK(N, PMAX)];

static double residual(const double* r, const double* c, const double* b,
                       const double* x)
{
    double res = 0.0, bnorm = 0.0;
    for (int i = 0; i < N; ++i) {
        double s = -b[i];
        for (int j = 0; j < N; ++j)
            s += (j >= i ? r[j - i] : c[i - j]) * x[j];
        if (fabs(s) > res)
            res = fabs(s);
        if (fabs(b[i]) > bnorm)
            bnorm = fabs(b[i]);
    }
    return res / bnorm;
}

/* Solves with dsytep (c == NULL: r is t) or dgetep and prints the result. */
static int solve(const char* name, const double* r, const double* c,
                 const double* b, Index pmax)
{
    const Index n = N, job = 0; /* job = 0: sigma is not written */
    double x[N], cond1, cond2, sigma;
    Index nlook, info;
    if (c == NULL)
        dsytep(&n, r, b, &pmax, &job, work, vwork, x, &cond1, &cond2, &nlook,
               &sigma, &info);
    else
        dgetep(&n, r, c, b, &pmax, &job, work, vwork, wwork, x, &cond1,
               &cond2, &nlook, &sigma, &info);
    printf("%s, pmax = %ld:\n", name, (long)pmax);
    if (info != 0) {
        printf("  info = %ld: %s\n", (long)info,
               info == 2 ? "a step met an exactly singular block"
                         : "n < 1 or pmax < 1");
        return 1;
    }
    printf("  x =");
    for (int i = 0; i < N; ++i)
        printf(" %.15g", x[i]);
    printf("\n  cond1 = %.6g  cond2 = %.6g  nlook = %ld  residual = %.3g\n",
           cond1, cond2, (long)nlook, residual(r, c ? c : r, b, x));
    return 0;
}

int main(void)
{
    const double t[N] = {4.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
    const double r[N] = {5.0, 1.0, -2.0, 0.5, 0.0, 1.0};
    const double c[N] = {5.0, 3.0, 1.0, -1.0, 0.25, 2.0};
    const double t0[N] = {0.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
    const double b[N] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    int failed = 0;

    failed |= solve("symmetric T, t = (4, 1, 0.5, ...)", t, NULL, b, PMAX);
    failed |= solve("general T", r, c, b, PMAX);
    /* The classical recursion is expected to stop here. */
    if (solve("symmetric T with t(1) = 0, the classical recursion", t0, NULL,
              b, 1) == 0)
        failed = 1;
    failed |= solve("symmetric T with t(1) = 0, the default", t0, NULL, b, PMAX);
    return failed;
}
