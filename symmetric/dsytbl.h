// Internal pieces of the symmetric block look-ahead (pmax >= 3): the layout
// of work and vwork, the state of the recursion, and the routines that form
// the candidates and take the block steps. Nothing declared here is
// exported; dsytep is the only way in.
#ifndef VELKARD_DSYTBL_H
#define VELKARD_DSYTBL_H

#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "velkard.h"

namespace velkard {

// Views of work and vwork, with 1-based accessors named after what each
// position holds. P = pmax; work holds lwork - 2P reals that are used:
//
//   e(1..P)     work(1..P)          estimates
//   ex(1..P)    work(P+1..2P)       residuals for x, then the coefficients mu
//   gy(1..P)    work(2P+1..3P)      residuals for y
//   cy(1..P)    work(3P+1..4P)      coefficients for y; also the scratch of
//                                   dgesm and beta of the column update
//   m(i, j)     work(4P+1..4P+P^2)  candidate matrix, leading dimension P
//   slot j      from work(P^2 + 4P + j(j^2 - 1)/3 - 1), j = 2..P: j pivot
//               positions (Index values packed into j reals), then a j-by-j
//               matrix with leading dimension j
//
// vwork is the n-by-(P + 2) matrix V: column 1 is y, columns 2..P the
// shifted solutions, column P + 1 y before the latest step, column P + 2
// staging for the new y and for V(., 2). Columns 1 and P + 1
// are stored backwards (advance.h): V(i, 1) = y(i) at position n + 1 - i
// of its storage, so that the reversed dot products with y run with unit
// strides. A 1-by-1 step writes the new y over the storage of y before the
// latest step and then lets the two columns trade storage (flip), so that
// it copies nothing; settle gives column 1 its own storage back before a
// return. Positions 1..n-k of the first n reals of vwork, which neither
// column reaches at order k, keep the caller's entries of x that the
// solution, stored backwards too, covers (BackwardX).
//
// In a search right after a block step, u = T_k^-1 e_k is in column P + 1
// (backwards, as y before the step that it replaces) when formed from the
// block of that step, from the first candidate on, and in column P + 2 when
// recovered, from the candidate of size 3 on.
struct SyLayout : BlockLayout {
    SyLayout(Index n_, Index p_, double* work_, double* vwork_)
        : BlockLayout(n_, p_, p_ * p_ + 4 * p_, work_, vwork_)
    {
    }

    double& cy(Index j) { return work[3 * p + j - 1]; }
    double* scratch() { return work + 3 * p; }
    double& m(Index i, Index j) { return work[4 * p + (i - 1) + (j - 1) * p]; }

    void settle()
    {
        BlockLayout::settle(vwork);
        ycol = 1;
    }
};

// State of the recursion between steps.
struct SyState {
    Index k = 0;        // unknowns solved
    Index s = 0;        // size of the latest step (the starting block's L)
    double delta = 0.0; // pivot of a 1-by-1 step from k
    double dprev = 0.0; // delta before the latest step; t(1) after L = 1
    double my = 0.0;    // largest magnitude in y and the columns examined
    bool ublock = false; // in a search right after a block step: u from the
                         // latest block (V(., P+1)), not recovered (V(., P+2))
};

// dsytbl: the block look-ahead, for n >= 2 and pmax >= 3; the arguments are
// those of dsytep, which has set nlook = 0 and info = 0.
void dsytbl(const Index* n, const double* t, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* x, double* cond1, double* cond2, Index* nlook,
            double* sigma, Index* info);

// dsytsh: the shifted column V(., l) of order k for the candidate of size l,
// T_k V(., l) = -(t(l+1), ..., t(l+k)), from the columns at hand.
void dsytsh(Index l, const double* t, SyLayout& ws, SyState& st);

// dsytcd: the candidate of size l (2 <= l, k + l <= n): V(., l), row and
// column l of the candidate matrix and its estimate (for l >= 3 slot l then
// holds its factors), ex(l), gy(l) when k + l < n, the new maximum myl and
// the normalised estimate e(l).
void dsytcd(Index l, const double* t, const double* b, const Backward& x,
            SyLayout& ws, SyState& st, double& myl);

// dsytus: the 1-by-1 step from k with pivot delta; thr is the threshold of
// the next step's test. ytop holds amax (advance.h) of y and, when unknowns
// remain, receives that of the new y, and next the next step's dot
// products.
void dsytus(const double* t, Backward& x, double thr, SyLayout& ws,
            SyState& st, double& ytop, StepDots& next);

// dsytbs: the block step of size l with the candidate of that size formed
// in the search just made; advances x, y, k, s, delta and dprev. sol = 1, and
// nothing is written, when the 2-by-2 solve for mu meets an exactly zero
// determinant; otherwise sol = 0.
void dsytbs(Index l, const double* t, Backward& x, SyLayout& ws,
            SyState& st, Index& sol);

} // namespace velkard

#endif
