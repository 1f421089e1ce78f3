/* velkard: solvers for real Toeplitz systems T x = b.
 *
 * Every routine takes every argument by pointer, allocates nothing, keeps no
 * state and reports failure only through its status argument. Arrays are
 * 1-based in the descriptions below and column-major where they are matrices.
 */
#ifndef VELKARD_H
#define VELKARD_H

#include <stdint.h>

/* velkard_index, the integer of every argument below, is 64 bits wide on
 * 64-bit targets and 32 bits wide on 32-bit ones. VELKARD_INDEX32 selects
 * 32 bits on a 64-bit target too, for a build of the core that must call a
 * BLAS with 32-bit integers (such as Octave's own); a caller must then be
 * compiled with the same setting as the core.
 *
 * Index is the same type under its earlier name, for existing callers. A
 * program that has an Index of its own (C++ with `using namespace Eigen;`,
 * whose Eigen::Index would make the name ambiguous) defines
 * VELKARD_NO_INDEX before including this header, which then declares no
 * Index, and writes velkard_index. Either way the library and its routines
 * are the same. */
#if defined(VELKARD_INDEX32)
typedef int32_t velkard_index;
#define VELKARD_INDEX_MAX INT32_MAX
#elif defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) \
    || defined(_WIN64)
typedef int64_t velkard_index;
#define VELKARD_INDEX_MAX INT64_MAX
#else
typedef int32_t velkard_index;
#define VELKARD_INDEX_MAX INT32_MAX
#endif
#if !defined(VELKARD_NO_INDEX)
typedef velkard_index Index;
#endif

#if defined(_WIN32)
#define VELKARD_API
#else
#define VELKARD_API __attribute__((visibility("default")))
#endif

/* Workspace sizes of dsytep and dgetep, in reals (doubles).
 *
 * VELKARD_LWORK(pmax) is the length of work: 7 for pmax = 1, 22 for 2, 598
 * for 10 and 2,747,998 for 200. VELKARD_LVWORK(n, pmax) is the length of
 * vwork and of wwork, n*(pmax + 2). Both are integer constant expressions
 * when their arguments are, for array bounds; they are exact in int
 * arithmetic for 1 <= pmax <= VELKARD_PMAX_SIZED, and VELKARD_LVWORK holds
 * only while n*(pmax + 2) fits the type it is evaluated in.
 *
 * velkard_lwork(pmax) and velkard_lvwork(n, pmax) compute the same in
 * velkard_index and check their range: they return -1 unless 1 <= pmax <=
 * VELKARD_PMAX_SIZED (and n >= 0, with n*(pmax + 2) <= VELKARD_INDEX_MAX).
 * Their results fit velkard_index on every target, 32-bit ones included; a
 * caller that allocates still checks that the byte count fits size_t. */
#define VELKARD_PMAX_SIZED 1000
#define VELKARD_LWORK(pmax) \
    ((pmax) * ((pmax) * (pmax) + 20) / 3 + 2 * (pmax) * (pmax) - 2)
#define VELKARD_LVWORK(n, pmax) ((n) * ((pmax) + 2))

static inline velkard_index velkard_lwork(velkard_index pmax)
{
    if (pmax < 1 || pmax > VELKARD_PMAX_SIZED)
        return -1;
    return VELKARD_LWORK(pmax);
}

static inline velkard_index velkard_lvwork(velkard_index n,
                                           velkard_index pmax)
{
    if (n < 0 || pmax < 1 || pmax > VELKARD_PMAX_SIZED
        || n > VELKARD_INDEX_MAX / (pmax + 2))
        return -1;
    return VELKARD_LVWORK(n, pmax);
}

/* Workspace of the checked and refined solves (dsytsc, dgetsc, dsytir,
 * dgetir), in reals: VELKARD_LCWORK(n) = 26n + 16, a constant expression
 * when n is, which holds while 26n + 16 fits the type it is evaluated in;
 * velkard_lcwork(n) computes it in velkard_index and returns -1 unless
 * n >= 0 and 26n + 16 <= VELKARD_INDEX_MAX. */
#define VELKARD_LCWORK(n) (26 * (n) + 16)

static inline velkard_index velkard_lcwork(velkard_index n)
{
    if (n < 0 || n > (VELKARD_INDEX_MAX - 16) / 26)
        return -1;
    return VELKARD_LCWORK(n);
}

#ifdef __cplusplus
extern "C" {
#endif

/* Solver entries. work holds velkard_lwork(pmax) reals, vwork and wwork
 * velkard_lvwork(n, pmax) each (see above); sigma is written only when
 * job != 0, then n reals. info: 0 success, 1 n < 1 or pmax < 1, 2 an exactly
 * singular step. The solvers themselves take any pmax >= 1. */
VELKARD_API void dsytep(const velkard_index* n, const double* t,
                        const double* b, const velkard_index* pmax,
                        const velkard_index* job, double* work, double* vwork,
                        double* x, double* cond1, double* cond2,
                        velkard_index* nlook, double* sigma,
                        velkard_index* info);

VELKARD_API void dgetep(const velkard_index* n, const double* r,
                        const double* c, const double* b,
                        const velkard_index* pmax, const velkard_index* job,
                        double* work, double* vwork, double* wwork, double* x,
                        double* cond1, double* cond2, velkard_index* nlook,
                        double* sigma, velkard_index* info);

/* Checked solves: dsytep or dgetep (job 0), then the normwise backward error
 * eta = ||b - T x||_inf / (||T||_inf ||x||_inf + ||b||_inf) of the solution;
 * above a threshold of 256 eps (2^-44) x is refined with the same solver,
 * and where that does not bring eta below it, T is solved by a pivoted
 * O(n^2) method that does not depend on the leading blocks. path: 0 the
 * first x passed the check, 1 refined, 2 from the fallback, 3 no method
 * reached the threshold and x is the one of smallest eta. work, vwork,
 * wwork, cond1, cond2, nlook and info as for dsytep and dgetep (cond1, cond2
 * and nlook of the first solve); cwork holds velkard_lcwork(n) reals. The
 * fallback obtains its storage (about 16 n^2 bytes) with malloc only when it
 * runs; info = 3 when it cannot, with x, eta and path (3) those of the best
 * solution found before. On info 1 or 2, eta and path are not written. */
VELKARD_API void dsytsc(const velkard_index* n, const double* t,
                        const double* b, const velkard_index* pmax,
                        double* work, double* vwork, double* cwork, double* x,
                        double* cond1, double* cond2, velkard_index* nlook,
                        double* eta, velkard_index* path, velkard_index* info);

VELKARD_API void dgetsc(const velkard_index* n, const double* r,
                        const double* c, const double* b,
                        const velkard_index* pmax, double* work, double* vwork,
                        double* wwork, double* cwork, double* x, double* cond1,
                        double* cond2, velkard_index* nlook, double* eta,
                        velkard_index* path, velkard_index* info);

/* Refined solves: dsytsc or dgetsc, then iterative refinement with residuals
 * in doubled precision until the componentwise backward error berr is at
 * most 2^-53, a step fails to halve it, or 5 steps are taken. Corrections
 * come from dsytep or dgetep (job 0); for a solution that the checked solve
 * took from its fallback, or whose refinement ends above 4 eps, from the
 * fallback (5 steps more). x is the iterate of smallest berr; iter counts
 * the steps. work, vwork and wwork as for the solver entries; rwork holds 3n
 * reals and cwork velkard_lcwork(n). info, cond1, cond2 and nlook are those
 * of the checked solve, info 3 also when the fallback's storage cannot be
 * obtained here (x and berr are then the best before it); on info 1 or 2
 * berr and iter are not written. A first x that is not finite is returned
 * with berr = Inf. From n = 512 on, the residuals come from products in
 * O(n log n) (an exact one, then updates), and berr agrees with what
 * dsytrr/dgetrr give for x to a relative n 2^-29 a step (docs/refine.md). */
VELKARD_API void dsytir(const velkard_index* n, const double* t,
                        const double* b, const velkard_index* pmax,
                        double* work, double* vwork, double* rwork,
                        double* cwork, double* x, double* cond1, double* cond2,
                        velkard_index* nlook, double* berr, velkard_index* iter,
                        velkard_index* info);

VELKARD_API void dgetir(const velkard_index* n, const double* r,
                        const double* c, const double* b,
                        const velkard_index* pmax, double* work, double* vwork,
                        double* wwork, double* rwork, double* cwork, double* x,
                        double* cond1, double* cond2, velkard_index* nlook,
                        double* berr, velkard_index* iter, velkard_index* info);

/* Residuals res = b - T x in doubled precision without forming T, and
 * berr = max_i |res(i)| / (|T| |x| + |b|)(i), a row with 0/0 counting as 0.
 * work holds n reals. */
VELKARD_API void dsytrr(const velkard_index* n, const double* t,
                        const double* b, const double* x, double* work,
                        double* res, double* berr);

VELKARD_API void dgetrr(const velkard_index* n, const double* r,
                        const double* c, const double* b, const double* x,
                        double* work, double* res, double* berr);

/* Classical recursions (no look-ahead). ynew is never read or written: y
 * (and z) are updated in place, pair by pair; y and z hold n reals each.
 * info: 0 success, 1 n < 1, 2 an exactly zero pivot. */
VELKARD_API void dsytcl(const velkard_index* n, const double* t,
                        const double* b, const velkard_index* job, double* ynew,
                        double* y, double* x, double* cond1, double* cond2,
                        double* sigma, velkard_index* info);

VELKARD_API void dgetcl(const velkard_index* n, const double* r,
                        const double* c, const double* b,
                        const velkard_index* job, double* ynew, double* y,
                        double* z, double* x, double* cond1, double* cond2,
                        double* sigma, velkard_index* info);

/* 2-by-2 look-ahead engines (1-by-1 and 2-by-2 steps). dsyte2: ynew and y
 * hold 2n reals each. dgete2: ynew holds 4n reals, y and z 2n each. info:
 * 0 success, 1 n < 1, 2 an exactly singular step. */
VELKARD_API void dsyte2(const velkard_index* n, const double* t,
                        const double* b, const velkard_index* job, double* ynew,
                        double* y, double* x, double* cond1, double* cond2,
                        velkard_index* nlook, double* sigma,
                        velkard_index* info);

VELKARD_API void dgete2(const velkard_index* n, const double* r,
                        const double* c, const double* b,
                        const velkard_index* job, double* ynew, double* y,
                        double* z, double* x, double* cond1, double* cond2,
                        velkard_index* nlook, double* sigma,
                        velkard_index* info);

/* Small dense kernels. dgesl2 takes its matrix column by column (a11, a21,
 * a12, a22) and reports info 1, leaving x1 and x2 untouched, for an exactly
 * zero determinant. dsysv2 and dgesv2 return the singular values with
 * smax >= smin; dgesv2 takes its matrix row by row. dtplz writes the k-by-k
 * Toeplitz matrix with first row r and first column c into T (leading
 * dimension k); c(1) is not read. */
VELKARD_API void dgesl2(const double* a11, const double* a21, const double* a12,
                        const double* a22, const double* b1, const double* b2,
                        double* x1, double* x2, velkard_index* info);

VELKARD_API void dsysv2(const double* a11, const double* a12, const double* a22,
                        double* smax, double* smin);

VELKARD_API void dgesv2(const double* a11, const double* a12, const double* a21,
                        const double* a22, double* smax, double* smin);

VELKARD_API void dtplz(const velkard_index* k, const double* r, const double* c,
                       double* T);

/* Dense kernels. LU factors: U on and above the diagonal, negated multipliers
 * below, ipvt(k) the row exchanged with row k at step k. dgefa: info 0, or
 * the largest k with an exactly zero pivot. dgesl: job 0 solves A x = b, any
 * other value A^T x = b. dgesm: factors like dgefa and returns in smin an
 * estimate of 1 / ||A^-1||_1 from above; zwork holds n reals. */
VELKARD_API void dgefa(double* a, const velkard_index* lda,
                       const velkard_index* n, velkard_index* ipvt,
                       velkard_index* info);

VELKARD_API void dgesl(const double* a, const velkard_index* lda,
                       const velkard_index* n, const velkard_index* ipvt,
                       double* b, const velkard_index* job);

VELKARD_API void dgesm(double* a, const velkard_index* lda,
                       const velkard_index* n, velkard_index* ipvt,
                       double* smin, double* zwork);

#ifdef __cplusplus
}
#endif

#endif /* VELKARD_H */
