// Internal pieces of the general block look-ahead (pmax >= 3): the layout
// of work, vwork and wwork, the state of the recursion, and the routines
// that form the candidates and take the steps. Nothing declared here is
// exported; dgetep is the only way in.
#ifndef VELKARD_DGETBL_H
#define VELKARD_DGETBL_H

#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "velkard.h"

namespace velkard {

// Views of work, vwork and wwork, with 1-based accessors named after what
// each position holds. P = pmax; work holds lwork reals:
//
//   e(1..P)     work(1..P)          estimates
//   ex(1..P)    work(P+1..2P)       residuals for x, then the coefficients mu
//   gy(1..P)    work(2P+1..3P)      residuals for y
//   gz(1..P)    work(3P+1..4P)      residuals for z
//   cy(1..P)    work(4P+1..5P)      coefficients for y; also the scratch of
//                                   dgesm and of the column updates
//   cz(1..P)    work(5P+1..6P)      coefficients for z
//   m(i, j)     work(6P+1..6P+P^2)  candidate matrix, leading dimension P
//   slot j      from work(P^2 + 6P + j(j^2 - 1)/3 - 1), j = 2..P: j pivot
//               positions (Index values kept in j reals), then a j-by-j
//               matrix with leading dimension j; slot P ends at lwork
//
// vwork is the n-by-(P + 2) matrix V: column 1 is y (T_k^T y = -(r(2),
// ..., r(k+1))), columns 2..P the shifted solutions, column P + 1 y before
// the latest step, column P + 2 staging for the starting block and for
// V(., 2), and the recovered u_V. wwork is W, the same for z (T_k z =
// -(c(2), ..., c(k+1))). Columns 1 and P + 1 are stored backwards
// (advance.h): V(i, 1) = y(i) at position n + 1 - i of its storage, so that
// the reversed dot products with y and z run with unit strides. A 1-by-1
// step writes the new y and z over the storage of y and z before the latest
// step and then lets the two columns trade storage (flip), so that it
// copies nothing; settle gives column 1 its own storage back before a
// return. Positions 1..n-k of the first n reals of vwork, which neither
// column reaches at order k, keep the caller's entries of x that the
// solution, stored backwards too, covers (BackwardX).
//
// In a search right after a block step, u_V = T_k^-T e_k (vwork) and u_W =
// T_k^-1 e_k (wwork) are each in column P + 1 (backwards, as y before the
// step that it replaces) when formed from the block of that step, from the
// first candidate on, and in column P + 2 when recovered, from the
// candidate of size 3 on.
struct GeLayout : BlockLayout {
    double* wwork;

    GeLayout(Index n_, Index p_, double* work_, double* vwork_,
             double* wwork_)
        : BlockLayout(n_, p_, p_ * p_ + 6 * p_, work_, vwork_), wwork(wwork_)
    {
    }

    double& gz(Index j) { return work[3 * p + j - 1]; }
    double& cy(Index j) { return work[4 * p + j - 1]; }
    double& cz(Index j) { return work[5 * p + j - 1]; }
    double* scratch() { return work + 4 * p; }
    double& m(Index i, Index j) { return work[6 * p + (i - 1) + (j - 1) * p]; }

    // W, laid out as V.
    double* wcol(Index j) { return wwork + (j - 1) * n; }
    Backward z() { return Backward{wwork + ycol * n}; }
    Backward zold() { return Backward{wwork + (p + 2 - ycol) * n}; }
    double& w(Index i, Index j) { return *pos(wwork, i, j); }

    void settle()
    {
        BlockLayout::settle(vwork);
        BlockLayout::settle(wwork);
        ycol = 1;
    }
};

// State of the recursion between steps.
struct GeState {
    Index k = 0;        // unknowns solved
    Index s = 0;        // size of the latest step (the starting block's L)
    double delta = 0.0; // pivot of a 1-by-1 step from k
    double dprev = 0.0; // delta before the latest step; r(1) after L = 1
    double my = 0.0;    // largest magnitude in y and the columns V examined
    double mz = 0.0;    // largest magnitude in z and the columns W examined
    double m21 = 0.0;   // M(2, 1), M(1, 2), M(2, 2) of the latest
    double m12 = 0.0;   // candidate of size 2, kept for the next search
    double m22 = 0.0;
    bool uvblock = false; // in a search right after a block step: u_V, u_W
    bool uwblock = false; // from the latest block (column P + 1), not
                          // recovered from column 2 (column P + 2)
};

// dgetbl: the block look-ahead, for n >= 2 and pmax >= 3; the arguments are
// those of dgetep, which has set nlook = 0 and info = 0.
void dgetbl(const Index* n, const double* r, const double* c, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* wwork, double* x, double* cond1, double* cond2,
            Index* nlook, double* sigma, Index* info);

// dgetsh: the shifted columns V(., l) and W(., l) of order k for the
// candidate of size l, T_k^T V(., l) = -(r(l+1), ..., r(l+k)) and T_k W(., l)
// = -(c(l+1), ..., c(l+k)), from the columns at hand.
void dgetsh(Index l, const double* r, const double* c, GeLayout& ws,
            GeState& st);

// dgetcd: the candidate of size l (2 <= l, k + l <= n): V(., l), W(., l),
// row and column l of the candidate matrix and its estimate (for l = 2 the
// kept entries, for l >= 3 slot l then holds its factors), ex(l), gy(l) and
// gz(l) when k + l < n, the new maxima myl and mzl and the normalised
// estimate e(l).
void dgetcd(Index l, const double* r, const double* c, const double* b,
            const Backward& x, GeLayout& ws, GeState& st, double& myl,
            double& mzl);

// dgetus: the 1-by-1 step from k with pivot delta; thr is the threshold of
// the next step's test. ytop and ztop hold amax (advance.h) of y and z and,
// when unknowns remain, receive those of the new y and z, and next the next
// step's dot products.
void dgetus(const double* r, const double* c, Backward& x, double thr,
            GeLayout& ws, GeState& st, double& ytop, double& ztop,
            StepDots& next);

// dgetbs: the block step of size l with the candidate of that size formed
// in the search just made; advances x, y, z, k, s, delta and dprev. sol = 1,
// and nothing is written, when the 2-by-2 solve for mu meets an exactly
// zero determinant; otherwise sol = 0.
void dgetbs(Index l, const double* r, const double* c, Backward& x,
            GeLayout& ws, GeState& st, Index& sol);

} // namespace velkard

#endif
