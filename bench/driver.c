/* velkard_bench: the timing, solving and memory driver of the benchmark for
 * velkard's C interface (dsytep, dgetep, the checked solves dsytsc, dgetsc,
 * and the refined solves dsytir, dgetir).
 *
 *   velkard_bench info
 *       print the BLAS library that dsytep's BLAS calls bind to, its
 *       configuration and its thread count
 *   velkard_bench serve
 *       answer commands read line by line from standard input:
 *         load PATH              read a system file (format below)
 *         time [refine|checked] PMAX SECONDS
 *                                time back-to-back calls until SECONDS have
 *                                passed, print "ok SECONDS_PER_CALL INFO CALLS"
 *         solve [refine|checked] PMAX PATH
 *                                solve once, write x to PATH (n doubles), print
 *                                "ok INFO COND1 COND2 NLOOK", for a refined
 *                                solve also " BERR ITER", for a checked one
 *                                " ETA PATH"
 *         berr PATH              read x from PATH (n doubles), print "ok BERR",
 *                                its componentwise backward error (dsytrr or
 *                                dgetrr)
 *         quit
 *   velkard_bench mem PATH [refine|checked] PMAX
 *       in this fresh process: read the system, reset the peak resident size,
 *       allocate the workspaces and solve once, then print
 *       "mem RSS_BEFORE_KB PEAK_KB INFO"; the solve took PEAK - RSS_BEFORE.
 *
 * "refine" calls the refined solve (dsytir / dgetir) instead of the solver
 * entry, "checked" the checked solve (dsytsc / dgetsc), with the same pmax.
 *
 * A system file holds int64 n, int64 sym (1 symmetric, 0 general), then the
 * first row r, the first column c and the right-hand side b, n doubles each,
 * in the machine's byte order. For a symmetric system r = c = t.
 *
 * The workspaces are allocated once per command, outside the timed region:
 * the caller of the C interface owns them and can keep them across calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "timing.h"
#include "velkard.h"

struct bench_system {
    Index n;
    int sym;
    double *r, *c, *b;
};

static struct bench_system sys_;

static void* xcalloc(size_t count, size_t size)
{
    void* p = calloc(count ? count : 1, size);
    if (!p) {
        fprintf(stderr, "velkard_bench: out of memory\n");
        exit(2);
    }
    return p;
}

static int load_system(const char* path, struct bench_system* s)
{
    FILE* f = fopen(path, "rb");
    int64_t head[2];
    if (!f)
        return 1;
    if (fread(head, sizeof head[0], 2, f) != 2 || head[0] < 1) {
        fclose(f);
        return 1;
    }
    free(s->r);
    free(s->c);
    free(s->b);
    s->n = (Index)head[0];
    s->sym = head[1] != 0;
    s->r = xcalloc((size_t)s->n, sizeof(double));
    s->c = xcalloc((size_t)s->n, sizeof(double));
    s->b = xcalloc((size_t)s->n, sizeof(double));
    if (fread(s->r, sizeof(double), (size_t)s->n, f) != (size_t)s->n
        || fread(s->c, sizeof(double), (size_t)s->n, f) != (size_t)s->n
        || fread(s->b, sizeof(double), (size_t)s->n, f) != (size_t)s->n) {
        fclose(f);
        return 1;
    }
    fclose(f);
    return 0;
}

/* The solver a command calls. */
enum bench_mode { PLAIN, REFINE, CHECKED };

/* The storage one call needs, as the MEX gateways allocate it: rwork (3n
 * reals) only for a refined solve, cwork for a refined or checked one. */
struct bench_work {
    Index pmax;
    enum bench_mode mode;
    double *work, *vwork, *wwork, *rwork, *cwork, *x;
};

static void work_alloc(struct bench_work* w, Index n, Index pmax, enum bench_mode mode)
{
    /* No sizes (-1) for a pmax the solvers reject with info = 1. */
    const Index lwork = velkard_lwork(pmax), lvwork = velkard_lvwork(n, pmax);
    w->pmax = pmax;
    w->mode = mode;
    w->work = xcalloc((size_t)(lwork > 0 ? lwork : 0), sizeof(double));
    w->vwork = xcalloc((size_t)(lvwork > 0 ? lvwork : 0), sizeof(double));
    w->wwork = xcalloc((size_t)(lvwork > 0 ? lvwork : 0), sizeof(double));
    w->rwork = mode == REFINE ? xcalloc(3 * (size_t)n, sizeof(double)) : NULL;
    w->cwork = mode != PLAIN ? xcalloc((size_t)velkard_lcwork(n), sizeof(double)) : NULL;
    w->x = xcalloc((size_t)n, sizeof(double));
}

static void work_free(struct bench_work* w)
{
    free(w->work);
    free(w->vwork);
    free(w->wwork);
    free(w->rwork);
    free(w->cwork);
    free(w->x);
}

struct bench_result {
    double cond1, cond2, berr, eta;
    Index nlook, iter, path, info;
};

static struct bench_result solve(const struct bench_system* s,
                                 struct bench_work* w)
{
    const Index job = 0;
    double sigma = 0.0;
    struct bench_result res = {0.0, 0.0, NAN, NAN, 0, 0, -1, 0};
    if (w->mode == CHECKED && s->sym)
        dsytsc(&s->n, s->r, s->b, &w->pmax, w->work, w->vwork, w->cwork, w->x,
               &res.cond1, &res.cond2, &res.nlook, &res.eta, &res.path, &res.info);
    else if (w->mode == CHECKED)
        dgetsc(&s->n, s->r, s->c, s->b, &w->pmax, w->work, w->vwork, w->wwork,
               w->cwork, w->x, &res.cond1, &res.cond2, &res.nlook, &res.eta,
               &res.path, &res.info);
    else if (w->mode == REFINE && s->sym)
        dsytir(&s->n, s->r, s->b, &w->pmax, w->work, w->vwork, w->rwork, w->cwork, w->x,
               &res.cond1, &res.cond2, &res.nlook, &res.berr, &res.iter,
               &res.info);
    else if (w->mode == REFINE)
        dgetir(&s->n, s->r, s->c, s->b, &w->pmax, w->work, w->vwork, w->wwork,
               w->rwork, w->cwork, w->x, &res.cond1, &res.cond2, &res.nlook, &res.berr,
               &res.iter, &res.info);
    else if (s->sym)
        dsytep(&s->n, s->r, s->b, &w->pmax, &job, w->work, w->vwork, w->x,
               &res.cond1, &res.cond2, &res.nlook, &sigma, &res.info);
    else
        dgetep(&s->n, s->r, s->c, s->b, &w->pmax, &job, w->work, w->vwork,
               w->wwork, w->x, &res.cond1, &res.cond2, &res.nlook, &sigma,
               &res.info);
    return res;
}

struct timed_call {
    struct bench_work* w;
    struct bench_result res;
};

static long timed_solve(void* ctx)
{
    struct timed_call* t = ctx;
    t->res = solve(&sys_, t->w);
    return (long)t->res.info;
}

static void cmd_time(Index pmax, enum bench_mode mode, double seconds)
{
    struct bench_work w;
    struct timed_call t;
    struct bench_timing tm;
    work_alloc(&w, sys_.n, pmax, mode);
    t.w = &w;
    tm = bench_time(timed_solve, &t, seconds);
    printf("ok %.9e %ld %ld\n", tm.per_call, tm.status, tm.calls);
    work_free(&w);
}

static void cmd_solve(Index pmax, enum bench_mode mode, const char* path)
{
    struct bench_work w;
    struct bench_result res;
    FILE* f;
    work_alloc(&w, sys_.n, pmax, mode);
    for (Index i = 0; i < sys_.n; ++i)
        w.x[i] = NAN; /* what the solver leaves unwritten shows as NaN */
    res = solve(&sys_, &w);
    f = fopen(path, "wb");
    if (!f || fwrite(w.x, sizeof(double), (size_t)sys_.n, f) != (size_t)sys_.n) {
        printf("error cannot write %s\n", path);
    } else {
        printf("ok %ld %.17g %.17g %ld", (long)res.info, res.cond1,
               res.cond2, (long)res.nlook);
        if (mode == REFINE)
            printf(" %.17g %ld", res.berr, (long)res.iter);
        if (mode == CHECKED)
            printf(" %.17g %ld", res.eta, (long)res.path);
        printf("\n");
    }
    if (f)
        fclose(f);
    work_free(&w);
}

static void cmd_berr(const char* path)
{
    const size_t n = (size_t)sys_.n;
    double* x = xcalloc(n, sizeof(double));
    double* res = xcalloc(n, sizeof(double));
    double* scratch = xcalloc(n, sizeof(double));
    double berr = NAN;
    FILE* f = fopen(path, "rb");
    if (!f || fread(x, sizeof(double), n, f) != n) {
        printf("error cannot read %s\n", path);
    } else {
        if (sys_.sym)
            dsytrr(&sys_.n, sys_.r, sys_.b, x, scratch, res, &berr);
        else
            dgetrr(&sys_.n, sys_.r, sys_.c, sys_.b, x, scratch, res, &berr);
        printf("ok %.17g\n", berr);
    }
    if (f)
        fclose(f);
    free(x);
    free(res);
    free(scratch);
}

static long status_kb(const char* key)
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const size_t len = strlen(key);
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, len) == 0 && line[len] == ':') {
            value = strtol(line + len + 1, NULL, 10);
            break;
        }
    fclose(f);
    return value;
}

/* Writing 5 to clear_refs resets the peak resident size (VmHWM) to the
 * current resident size (VmRSS). */
static void reset_peak(void)
{
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f) {
        fputs("5", f);
        fclose(f);
    }
}

static int cmd_mem(const char* path, Index pmax, enum bench_mode mode)
{
    struct bench_work w;
    struct bench_result res;
    long before, peak;
    if (load_system(path, &sys_)) {
        fprintf(stderr, "velkard_bench: cannot read %s\n", path);
        return 1;
    }
    reset_peak();
    before = status_kb("VmRSS");
    work_alloc(&w, sys_.n, pmax, mode);
    res = solve(&sys_, &w);
    peak = status_kb("VmHWM");
    printf("mem %ld %ld %ld\n", before, peak, (long)res.info);
    work_free(&w);
    return 0;
}

/* The process's thread count, from /proc/self/status; 0 if unknown. */
static long process_threads(void)
{
    char line[256];
    long n = 0;
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Threads: %ld", &n) == 1)
            break;
    fclose(f);
    return n;
}

static void cmd_info(void)
{
    Dl_info dl;
    void* ddot = dlsym(RTLD_DEFAULT, "ddot_");
    char* (*config)(void) = (char* (*)(void))dlsym(RTLD_DEFAULT, "openblas_get_config");
    char* (*core)(void) = (char* (*)(void))dlsym(RTLD_DEFAULT, "openblas_get_corename");
    int (*threads)(void) = (int (*)(void))dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
    if (ddot && dladdr(ddot, &dl) && dl.dli_fname)
        printf("blas_library %s\n", dl.dli_fname);
    else if (dladdr((void*)dsytep, &dl) && dl.dli_fname)
        /* No BLAS name in the process: the library holds its BLAS. */
        printf("blas_library linked into %s\n", dl.dli_fname);
    else
        printf("blas_library unknown\n");
    if (config)
        printf("blas_config %s\n", config());
    if (core)
        printf("blas_core %s\n", core());
    if (threads)
        printf("blas_threads %d\n", threads());
    printf("process_threads %ld\n", process_threads());
}

static int serve(void)
{
    char line[4096], arg[4096];
    long pmax;
    double seconds;
    while (fgets(line, sizeof line, stdin)) {
        if (strncmp(line, "quit", 4) == 0)
            break;
        if (sscanf(line, "load %4095s", arg) == 1) {
            if (load_system(arg, &sys_))
                printf("error cannot read %s\n", arg);
            else
                printf("ok %ld\n", (long)sys_.n);
        } else if (sscanf(line, "time refine %ld %lf", &pmax, &seconds) == 2 && sys_.n > 0) {
            cmd_time((Index)pmax, REFINE, seconds);
        } else if (sscanf(line, "time checked %ld %lf", &pmax, &seconds) == 2 && sys_.n > 0) {
            cmd_time((Index)pmax, CHECKED, seconds);
        } else if (sscanf(line, "time %ld %lf", &pmax, &seconds) == 2 && sys_.n > 0) {
            cmd_time((Index)pmax, PLAIN, seconds);
        } else if (sscanf(line, "solve refine %ld %4095s", &pmax, arg) == 2 && sys_.n > 0) {
            cmd_solve((Index)pmax, REFINE, arg);
        } else if (sscanf(line, "solve checked %ld %4095s", &pmax, arg) == 2 && sys_.n > 0) {
            cmd_solve((Index)pmax, CHECKED, arg);
        } else if (sscanf(line, "solve %ld %4095s", &pmax, arg) == 2 && sys_.n > 0) {
            cmd_solve((Index)pmax, PLAIN, arg);
        } else if (sscanf(line, "berr %4095s", arg) == 1 && sys_.n > 0) {
            cmd_berr(arg);
        } else if (strncmp(line, "info", 4) == 0) {
            cmd_info();
            printf("ok\n");
        } else {
            printf("error bad command\n");
        }
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "info") == 0) {
        cmd_info();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "serve") == 0)
        return serve();
    if (argc == 4 && strcmp(argv[1], "mem") == 0)
        return cmd_mem(argv[2], (Index)atol(argv[3]), PLAIN);
    if (argc == 5 && strcmp(argv[1], "mem") == 0 && strcmp(argv[3], "refine") == 0)
        return cmd_mem(argv[2], (Index)atol(argv[4]), REFINE);
    if (argc == 5 && strcmp(argv[1], "mem") == 0 && strcmp(argv[3], "checked") == 0)
        return cmd_mem(argv[2], (Index)atol(argv[4]), CHECKED);
    fprintf(stderr, "usage: velkard_bench info | serve | mem PATH [refine|checked] PMAX\n");
    return 2;
}
