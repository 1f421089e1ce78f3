/* A caller's own dgefa, dgesl, dgesm and ddot_ must not replace the
 * library's. Built twice: with VELKARD_OWN_SYMBOLS the program defines the
 * four names itself, with wrong results, and records any call of them;
 * without, it is the plain caller. Both print the bits of every output of
 * dsytep and dgetep on systems that take block steps, which must match.
 * ddot_ is defined too (VELKARD_OWN_BLAS) where the library links its BLAS
 * in; a shared BLAS's names are the BLAS's, which a program's own
 * definitions replace for every library of the process. */
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "velkard.h"

enum { N = 40, PMAX = 10 };

#ifdef VELKARD_OWN_SYMBOLS
static int own_calls;

void dgefa(double* a, const Index* lda, const Index* n, Index* ipvt,
           Index* info)
{
    (void)lda, (void)n;
    ++own_calls;
    a[0] = 1e300;
    ipvt[0] = 1;
    *info = 0;
}

void dgesl(const double* a, const Index* lda, const Index* n,
           const Index* ipvt, double* b, const Index* job)
{
    (void)a, (void)lda, (void)n, (void)ipvt, (void)job;
    ++own_calls;
    b[0] = -1e300;
}

void dgesm(double* a, const Index* lda, const Index* n, Index* ipvt,
           double* smin, double* zwork)
{
    (void)lda, (void)n, (void)zwork;
    ++own_calls;
    a[0] = 1e300;
    ipvt[0] = 1;
    *smin = 1.0;
}

#ifdef VELKARD_OWN_BLAS
double ddot_(const Index* n, const double* x, const Index* incx,
             const double* y, const Index* incy)
{
    (void)n, (void)x, (void)incx, (void)y, (void)incy;
    ++own_calls;
    return 1e300;
}
#endif
#endif

static void print_bits(const char* name, const double* v, Index len)
{
    printf("%s", name);
    for (Index i = 0; i < len; ++i) {
        uint64_t u;
        memcpy(&u, &v[i], sizeof u);
        printf(" %016" PRIx64, u);
    }
    printf("\n");
}

static void print_outputs(const double* x, double cond1, double cond2,
                          Index nlook, const double* sigma, Index info)
{
    print_bits("x", x, N);
    print_bits("cond", (const double[]){cond1, cond2}, 2);
    print_bits("sigma", sigma, N);
    printf("nlook %" PRId64 " info %" PRId64 "\n", (int64_t)nlook,
           (int64_t)info);
}

int main(void)
{
    static double work[VELKARD_LWORK(PMAX)];
    static double vwork[VELKARD_LVWORK(N, PMAX)], wwork[VELKARD_LVWORK(N, PMAX)];
    double r[N], c[N], b[N], x[N], sigma[N], cond1 = 0.0, cond2 = 0.0;
    const Index n = N, job = 1;
    Index nlook = 0, info = 0;
    /* Zero leading entries make the leading 1-by-1 to 3-by-3 blocks
     * singular, so that every pmax of at least 3 takes a block step. */
    for (int i = 0; i < N; ++i) {
        r[i] = (i < 3) ? 0.0 : 1.0 / (1.0 + i) + ((i * 37) % 11) / 16.0;
        c[i] = (i < 3) ? (i == 0 ? 0.0 : 0.5 * i) : ((i * 53) % 13) / 8.0 - 0.75;
        b[i] = 1.0 + (i % 7);
    }
    r[3] = 2.0;
    for (Index pmax = 1; pmax <= PMAX; ++pmax) {
        memset(x, 0, sizeof x);
        memset(sigma, 0, sizeof sigma);
        dsytep(&n, r, b, &pmax, &job, work, vwork, x, &cond1, &cond2, &nlook,
               sigma, &info);
        printf("dsytep pmax %d\n", (int)pmax);
        print_outputs(x, cond1, cond2, nlook, sigma, info);
        memset(x, 0, sizeof x);
        memset(sigma, 0, sizeof sigma);
        dgetep(&n, r, c, b, &pmax, &job, work, vwork, wwork, x, &cond1,
               &cond2, &nlook, sigma, &info);
        printf("dgetep pmax %d\n", (int)pmax);
        print_outputs(x, cond1, cond2, nlook, sigma, info);
    }
#ifdef VELKARD_OWN_SYMBOLS
    if (own_calls != 0) {
        fprintf(stderr, "the library called the program's own routines %d times\n",
                own_calls);
        return 1;
    }
#endif
    return 0;
}
