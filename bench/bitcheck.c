/* velkard_bitcheck: check that two builds of libvelkard give bit-for-bit
 * the same outputs, for changes meant to leave the arithmetic alone.
 *
 *   velkard_bitcheck OLD.so NEW.so [SYSTEMS]
 *
 * loads both libraries side by side (dlopen, RTLD_LOCAL: each one's internal
 * calls bind inside it), runs dsytep and dgetep of both on SYSTEMS random
 * systems (default 20000) of orders 1 to 400 and a few larger ones, with pmax
 * 1, 2, 3, 4, 7, 10 and job 0 and 1, and compares x, cond1, cond2, nlook,
 * sigma and info with memcmp. The systems mix well-conditioned ones with
 * leading blocks that are exactly singular (zero diagonal, repeated entries,
 * small integers) or nearly singular, so that the look-ahead paths run too.
 * Prints the number of systems compared and of mismatches; exits 1 on a
 * mismatch. Outputs that differ only where both sides are NaN are counted
 * apart: which NaN comes out of a + b with two NaN operands depends on the
 * operand order the compiler chose, not on the arithmetic. Run it with
 * OPENBLAS_NUM_THREADS=1: a threaded ddot sums in an order that depends on
 * the thread count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velkard.h"

typedef void (*sytep_fn)(const Index*, const double*, const double*,
                         const Index*, const Index*, double*, double*,
                         double*, double*, double*, Index*, double*, Index*);
typedef void (*getep_fn)(const Index*, const double*, const double*,
                         const double*, const Index*, const Index*, double*,
                         double*, double*, double*, double*, double*, Index*,
                         double*, Index*);

struct lib {
    sytep_fn sytep;
    getep_fn getep;
};

static struct lib open_lib(const char* path)
{
    struct lib l;
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        fprintf(stderr, "velkard_bitcheck: %s\n", dlerror());
        exit(2);
    }
    l.sytep = (sytep_fn)dlsym(h, "dsytep");
    l.getep = (getep_fn)dlsym(h, "dgetep");
    if (!l.sytep || !l.getep) {
        fprintf(stderr, "velkard_bitcheck: %s lacks dsytep or dgetep\n", path);
        exit(2);
    }
    return l;
}

/* xorshift64*: the same sequence on every machine. */
static uint64_t rng_state = 0x9E3779B97F4A7C15ull;
static uint64_t next_u64(void)
{
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return rng_state * 2685821657736338717ull;
}
static double uniform(void) /* in [-1, 1) */
{
    return (double)(next_u64() >> 11) * 0x1.0p-52 - 1.0;
}
static Index below(Index m) { return (Index)(next_u64() % (uint64_t)m); }

/* One random first row or column of kind 0 .. 5. */
static void fill(double* v, Index n, int kind, double diag)
{
    for (Index i = 0; i < n; ++i) {
        switch (kind) {
        case 0: v[i] = uniform() / (double)((i + 1) * (i + 1)); break;
        case 1: v[i] = uniform(); break;
        case 2: v[i] = (double)(below(5) - 2); break;   /* small integers */
        case 3: v[i] = below(3) == 0 ? 0.0 : uniform(); break;
        default: v[i] = pow(0.5, (double)i) * (below(2) ? 1.0 : -1.0); break;
        }
    }
    v[0] = diag;
}

struct out {
    double *x, *sigma, cond1, cond2;
    Index nlook, info;
};

/* 0: the same bits; 1: different bits, but NaN on both sides (a NaN's
 * sign and payload follow the operand order the compiler picks for a
 * commutative operation, not the arithmetic); 2: different. */
static int compare(const double* a, const double* b, Index n)
{
    int worst = 0;
    for (Index i = 0; i < n; ++i) {
        if (memcmp(&a[i], &b[i], sizeof(double)) == 0)
            continue;
        if (isnan(a[i]) && isnan(b[i]))
            worst = worst > 1 ? worst : 1;
        else
            return 2;
    }
    return worst;
}

static int same(const struct out* a, const struct out* b, Index n)
{
    int worst = compare(a->x, b->x, n), d;
    if (a->nlook != b->nlook || a->info != b->info)
        return 2;
    d = compare(a->sigma, b->sigma, n);
    worst = d > worst ? d : worst;
    d = compare(&a->cond1, &b->cond1, 1);
    worst = d > worst ? d : worst;
    d = compare(&a->cond2, &b->cond2, 1);
    return d > worst ? d : worst;
}

int main(int argc, char** argv)
{
    static const Index pmaxes[] = {1, 2, 3, 4, 7, 10};
    static const double diags[] = {2.0, 1.0, 0.0, 1e-9, 1e-15, -0.5};
    struct lib lib[2];
    long systems = 20000, mismatches = 0, nan_signs = 0, failed = 0, looked = 0;
    const Index nmax = 2000, pmax_max = 10;
    const Index lwork = VELKARD_LWORK(pmax_max);
    double *r, *c, *b, *work, *vwork, *wwork;
    struct out o[2];

    if (argc < 3) {
        fprintf(stderr, "usage: velkard_bitcheck OLD.so NEW.so [SYSTEMS]\n");
        return 2;
    }
    lib[0] = open_lib(argv[1]);
    lib[1] = open_lib(argv[2]);
    if (argc > 3)
        systems = atol(argv[3]);

    r = malloc(sizeof(double) * (size_t)nmax);
    c = malloc(sizeof(double) * (size_t)nmax);
    b = malloc(sizeof(double) * (size_t)nmax);
    work = malloc(sizeof(double) * (size_t)lwork);
    vwork = malloc(sizeof(double) * (size_t)VELKARD_LVWORK(nmax, pmax_max));
    wwork = malloc(sizeof(double) * (size_t)VELKARD_LVWORK(nmax, pmax_max));
    for (int j = 0; j < 2; ++j) {
        o[j].x = malloc(sizeof(double) * (size_t)nmax);
        o[j].sigma = malloc(sizeof(double) * (size_t)nmax);
    }

    for (long s = 0; s < systems; ++s) {
        const Index n = s % 50 == 49 ? 1000 + below(nmax - 999) : 1 + below(400);
        const Index pmax = pmaxes[s % 6];
        const Index job = (s / 6) % 2;
        const int sym = (s / 12) % 2 == 0;
        const int kind = (int)below(5);
        const double diag = diags[below(6)];
        fill(r, n, kind, diag);
        if (sym)
            memcpy(c, r, sizeof(double) * (size_t)n);
        else
            fill(c, n, (int)below(5), diag);
        if (n > 2 && below(4) == 0) { /* T_2 exactly singular */
            r[0] = c[0] = 1.0;
            r[1] = 2.0;
            c[1] = sym ? 2.0 : 0.5;
            if (sym)
                r[0] = c[0] = 2.0;
        }
        for (Index i = 0; i < n; ++i)
            b[i] = uniform();
        for (int j = 0; j < 2; ++j) {
            /* The same garbage in every buffer for both runs. */
            for (Index i = 0; i < n; ++i)
                o[j].x[i] = o[j].sigma[i] = -7.25;
            for (Index i = 0; i < lwork; ++i)
                work[i] = 3.5;
            for (Index i = 0; i < VELKARD_LVWORK(n, pmax); ++i)
                vwork[i] = wwork[i] = -1.5;
            o[j].cond1 = o[j].cond2 = 11.0;
            o[j].nlook = o[j].info = -3;
            if (sym)
                lib[j].sytep(&n, r, b, &pmax, &job, work, vwork, o[j].x,
                             &o[j].cond1, &o[j].cond2, &o[j].nlook,
                             o[j].sigma, &o[j].info);
            else
                lib[j].getep(&n, r, c, b, &pmax, &job, work, vwork, wwork,
                             o[j].x, &o[j].cond1, &o[j].cond2, &o[j].nlook,
                             o[j].sigma, &o[j].info);
        }
        failed += o[0].info != 0;
        looked += o[0].nlook > 0;
        const int verdict = same(&o[0], &o[1], n);
        nan_signs += verdict == 1;
        if (verdict == 2) {
            if (mismatches < 10) {
                Index first = -1;
                for (Index i = 0; i < n && first < 0; ++i)
                    if (memcmp(&o[0].x[i], &o[1].x[i], sizeof(double)) != 0)
                        first = i + 1;
                fprintf(stderr,
                        "mismatch: system %ld, %s, n = %ld, pmax = %ld, job = %ld: "
                        "info %ld/%ld, nlook %ld/%ld, cond1 %.17g/%.17g, first x(i) "
                        "differing: %ld (%.17g/%.17g)\n",
                        s, sym ? "symmetric" : "general", (long)n, (long)pmax,
                        (long)job, (long)o[0].info, (long)o[1].info,
                        (long)o[0].nlook, (long)o[1].nlook, o[0].cond1, o[1].cond1,
                        (long)first, first > 0 ? o[0].x[first - 1] : 0.0,
                        first > 0 ? o[1].x[first - 1] : 0.0);
            }
            ++mismatches;
        }
    }
    printf("%ld systems compared (%ld with look-ahead steps, %ld with info != 0): "
           "%ld mismatches, %ld differing only in the sign or payload of NaNs\n",
           systems, looked, failed, mismatches, nan_signs);
    return mismatches != 0;
}
