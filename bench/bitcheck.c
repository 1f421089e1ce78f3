/* velkard_bitcheck: check that two builds of libvelkard give bit-for-bit
 * the same outputs, for changes meant to leave the arithmetic alone.
 *
 *   velkard_bitcheck [--after-block] OLD.so NEW.so [SYSTEMS]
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
 * the thread count.
 *
 * With --after-block, for a change meant to alter only the searches that
 * follow a block step, each mismatch is sorted by the steps that OLD took
 * on that system (read from its sigma, with job 1): whether a search came
 * right after a block step of the look-ahead (pmax >= 3, a step of size 2
 * or more other than the starting block). Prints how many mismatches have
 * such a search and how many do not; exits 1 only when some do not. */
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

/* Whether the call whose sigma (job 1) and info are given had a search
 * right after a block step. The steps end where sigma has its sign bit
 * clear (inner positions hold negated estimates); after info = 2 the
 * entries from k + 1 on are cleared to +0 and the failure itself ended a
 * search at k. A step of size 2 or more comes from a search; a 1-by-1 step
 * too when its estimate fails the test against a tenth of sref and an
 * unknown remains after it. sref starts at the starting block's estimate
 * and drops to the estimate of every step that failed the test (a forced
 * choice). */
static int search_after_block(const double* sigma, Index n, Index info)
{
    Index end = n, k = 0, prev = 0;
    int first = 1;
    double sref = 0.0;
    if (info == 2)
        while (end > 0 && sigma[end - 1] == 0.0 && !signbit(sigma[end - 1]))
            --end;
    while (k < end) {
        Index l = 1;
        while (k + l < end && signbit(sigma[k + l - 1]))
            ++l;
        if (signbit(sigma[k + l - 1]))
            break;
        const double e = sigma[k + l - 1];
        if (first) {
            sref = e; /* the starting block is not a block step */
            first = 0;
        } else {
            const int passed = e >= 0.1 * sref;
            const int searched = l >= 2 || (!passed && k + 1 < n);
            if (searched && prev >= 2)
                return 1;
            if (searched && !passed)
                sref = e < sref ? e : sref;
            prev = l;
        }
        k += l;
    }
    /* A failure ends a search at k, after the last completed step. */
    return info == 2 && prev >= 2;
}

int main(int argc, char** argv)
{
    static const Index pmaxes[] = {1, 2, 3, 4, 7, 10};
    static const double diags[] = {2.0, 1.0, 0.0, 1e-9, 1e-15, -0.5};
    struct lib lib[2];
    long systems = 20000, mismatches = 0, nan_signs = 0, failed = 0, looked = 0;
    long after_block = 0, searches = 0;
    int classify = 0;
    double* sigma1;
    const Index nmax = 2000, pmax_max = 10;
    const Index lwork = VELKARD_LWORK(pmax_max);
    double *r, *c, *b, *work, *vwork, *wwork;
    struct out o[2];

    if (argc > 1 && strcmp(argv[1], "--after-block") == 0) {
        classify = 1;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr,
                "usage: velkard_bitcheck [--after-block] OLD.so NEW.so [SYSTEMS]\n");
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
    sigma1 = malloc(sizeof(double) * (size_t)(2 * nmax)); /* sigma, x */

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
        int flagged = 0;
        if (classify && pmax >= 3) {
            /* The steps OLD took, from its sigma with job 1. */
            const double* sg = o[0].sigma;
            Index info1 = o[0].info;
            if (job == 0) {
                const Index one = 1;
                double c1, c2;
                Index nl;
                for (Index i = 0; i < lwork; ++i)
                    work[i] = 3.5;
                for (Index i = 0; i < n * (pmax + 2); ++i)
                    vwork[i] = wwork[i] = -1.5;
                if (sym)
                    lib[0].sytep(&n, r, b, &pmax, &one, work, vwork, sigma1 + n,
                                 &c1, &c2, &nl, sigma1, &info1);
                else
                    lib[0].getep(&n, r, c, b, &pmax, &one, work, vwork, wwork,
                                 sigma1 + n, &c1, &c2, &nl, sigma1, &info1);
                sg = sigma1;
            }
            flagged = search_after_block(sg, n, info1);
            searches += flagged;
        }
        if (classify && verdict == 2) {
            if (flagged)
                ++after_block;
            else
                fprintf(stderr,
                        "mismatch without a search right after a block step: "
                        "system %ld\n",
                        s);
        }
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
    if (classify) {
        printf("%ld systems with a search right after a block step: %ld of them "
               "mismatch; %ld mismatches in the other %ld systems\n",
               searches, after_block, mismatches - after_block,
               systems - searches);
        return mismatches != after_block;
    }
    return mismatches != 0;
}
