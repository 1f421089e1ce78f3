/* velkard: solvers for real Toeplitz systems T x = b.
 *
 * Every routine takes every argument by pointer, allocates nothing, keeps no
 * state and reports failure only through its status argument. Arrays are
 * 1-based in the descriptions below and column-major where they are matrices.
 */
#ifndef VELKARD_H
#define VELKARD_H

#include <stdint.h>

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_WIN64)
typedef int64_t Index;
#else
typedef int32_t Index;
#endif

#if defined(_WIN32)
#define VELKARD_API
#else
#define VELKARD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Solver entries. lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals of
 * work; vwork and wwork hold n*(pmax + 2) reals each; sigma is written only
 * when job != 0. info: 0 success, 1 n < 1 or pmax < 1, 2 an exactly singular
 * step. */
VELKARD_API void dsytep(const Index* n, const double* t, const double* b,
                        const Index* pmax, const Index* job, double* work,
                        double* vwork, double* x, double* cond1, double* cond2,
                        Index* nlook, double* sigma, Index* info);

VELKARD_API void dgetep(const Index* n, const double* r, const double* c,
                        const double* b, const Index* pmax, const Index* job,
                        double* work, double* vwork, double* wwork, double* x,
                        double* cond1, double* cond2, Index* nlook,
                        double* sigma, Index* info);

/* Classical recursions (no look-ahead). */
VELKARD_API void dsytcl(const Index* n, const double* t, const double* b,
                        const Index* job, double* ynew, double* y, double* x,
                        double* cond1, double* cond2, double* sigma,
                        Index* info);

VELKARD_API void dgetcl(const Index* n, const double* r, const double* c,
                        const double* b, const Index* job, double* ynew,
                        double* y, double* z, double* x, double* cond1,
                        double* cond2, double* sigma, Index* info);

#ifdef __cplusplus
}
#endif

#endif /* VELKARD_H */
