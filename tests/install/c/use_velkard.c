/* A C program outside the project, built against an installed velkard with
 * pkg-config: solves a symmetric and a general Toeplitz system with pmax = 1
 * and checks the relative residual ||T x - b||_inf / ||b||_inf against 1e-12
 * (the systems have condition numbers 2.4 and 5.1, so a correct solve leaves
 * residuals near 1e-16). Prints the two residuals and exits 0 on success. */
#include <math.h>
#include <stdio.h>

#include <velkard.h>

enum { N = 5, PMAX = 1 };

static double residual(const double* r, const double* c, const double* b,
                       const double* x)
{
    double res = 0.0, bnorm = 0.0;
    for (int i = 0; i < N; ++i) {
        double s = -b[i];
        for (int j = 0; j < N; ++j)
            s += (j >= i ? r[j - i] : c[i - j]) * x[j];
        res = fmax(res, fabs(s));
        bnorm = fmax(bnorm, fabs(b[i]));
    }
    return res / bnorm;
}

int main(void)
{
    const double t[N] = {4.0, 1.0, 0.5, 0.25, 0.125};
    const double r[N] = {5.0, 1.0, -2.0, 0.5, 1.0};
    const double c[N] = {5.0, 3.0, 1.0, -1.0, 0.25};
    const double b[N] = {1.0, 2.0, 3.0, 4.0, 5.0};
    const Index n = N, pmax = PMAX, job = 0;
    double work[VELKARD_LWORK(PMAX)], vwork[VELKARD_LVWORK(N, PMAX)];
    double wwork[VELKARD_LVWORK(N, PMAX)], x[N];
    double cond1, cond2, sigma;
    Index nlook, info;

    dsytep(&n, t, b, &pmax, &job, work, vwork, x, &cond1, &cond2, &nlook,
           &sigma, &info);
    const double rs = info == 0 ? residual(t, t, b, x) : INFINITY;
    dgetep(&n, r, c, b, &pmax, &job, work, vwork, wwork, x, &cond1, &cond2,
           &nlook, &sigma, &info);
    const double rg = info == 0 ? residual(r, c, b, x) : INFINITY;
    printf("C through pkg-config: residuals %.3g (symmetric), %.3g (general)\n",
           rs, rg);
    return rs <= 1e-12 && rg <= 1e-12 ? 0 : 1;
}
