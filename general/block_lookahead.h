// The state of the general block look-ahead that dgetep runs for pmax >= 3
// and n >= 2, and the internal routines that form its candidates and take
// its steps. Nothing here is exported.
#ifndef VELKARD_GENERAL_BLOCK_LOOKAHEAD_H
#define VELKARD_GENERAL_BLOCK_LOOKAHEAD_H

#include <utility>

#include "advance.h"
#include "blas.h"
#include "velkard.h"

namespace velkard {
namespace general {

// The three workspaces seen through their layout, with the scalars of the
// recursion. All positions are 1-based; P = pmax.
//
//   work   e(1..P), ex(1..P) (then mu), gy(1..P), gz(1..P), cy(1..P),
//          cz(1..P), the P-by-P block matrix M, then one slot per size
//          j = 2..P: j reserved reals holding the j pivots as Index values,
//          followed by a j-by-j matrix with leading dimension j
//   vwork  n-by-(P + 2): y, V(., 2..P), y before the latest step, staging
//   wwork  n-by-(P + 2): z, W(., 2..P), z before the latest step, staging
//
// Columns 1 and P + 1 of vwork and wwork, and x, are stored backwards
// (advance.h): V(i, 1) = y(i) at position n + 1 - i of its storage, so that
// the reversed dot products with y, z and x run with unit strides. A 1-by-1
// step writes the new y and z over the storage of y and z before the
// latest step and lets columns 1 and P + 1 trade storage (flip), so that it
// copies nothing; settle gives column 1 its own storage back before a
// return. Positions 1..n-k of the first n reals of vwork, which neither
// column reaches at order k, keep the caller's entries of x that the
// solution covers (BackwardX).
//
// In a search right after a block step, u_V = T_k^-T e_k (vwork) and u_W =
// T_k^-1 e_k (wwork) are each in column P + 1 (backwards, as y before the
// step that it replaces) when formed from the block of that step, from the
// first candidate on, and in column P + 2 when recovered, from the
// candidate of size 3 on.
struct BlockState {
    Index n;         // order of T
    Index p;         // pmax
    const double* r; // first row of T, n reals
    const double* c; // first column of T, n reals
    const double* b; // right-hand side, n reals
    Backward x;      // x(1..k) solves T_k x = b(1..k)
    double* work;
    double* vwork;
    double* wwork;

    Index k = 0;         // unknowns solved
    Index s = 0;         // size of the latest step
    double delta = 0.0;  // pivot of a 1-by-1 step from k
    double dprev = 0.0;  // delta before the latest step; r(1) after a
                         // starting block of size 1
    double m21 = 0.0;    // M(2, 1), M(1, 2), M(2, 2) of the latest
    double m12 = 0.0;    // candidate of size 2, kept for the next search
    double m22 = 0.0;
    Index ycol = 1;      // the column whose storage holds y and z: 1, or
                         // P + 1 flipped
    bool uvblock = false; // in a search right after a block step: u_V, u_W
    bool uwblock = false; // from the latest block (column P + 1), not
                          // recovered from column 2 (column P + 2)

    double& e(Index j) const { return work[j - 1]; }
    double& ex(Index j) const { return work[p + j - 1]; }
    double& gy(Index j) const { return work[2 * p + j - 1]; }
    double& gz(Index j) const { return work[3 * p + j - 1]; }
    double& cy(Index j) const { return work[4 * p + j - 1]; }
    double& cz(Index j) const { return work[5 * p + j - 1]; }
    double& m(Index i, Index j) const
    {
        return work[6 * p + (i - 1) + (j - 1) * p];
    }

    // Slot j begins at position P^2 + 6P + j(j^2 - 1)/3 - 1: j pivots, then
    // the j-by-j matrix. Slot P ends at lwork exactly.
    double* slot(Index j) const
    {
        return work + (p * p + 6 * p + j * (j * j - 1) / 3 - 2) + j;
    }
    Index* pivots(Index j) const
    {
        return reinterpret_cast<Index*>(work
                                        + (p * p + 6 * p + j * (j * j - 1) / 3 - 2));
    }

    // Columns 2..P and P + 2, stored forwards.
    double* vcol(Index j) const { return vwork + (j - 1) * n; }
    double* wcol(Index j) const { return wwork + (j - 1) * n; }
    // Columns 1 and P + 1, stored backwards.
    Backward y() const { return Backward{vwork + ycol * n}; }
    Backward z() const { return Backward{wwork + ycol * n}; }
    Backward yold() const { return Backward{vwork + (p + 2 - ycol) * n}; }
    Backward zold() const { return Backward{wwork + (p + 2 - ycol) * n}; }
    double& v(Index i, Index j) const
    {
        if (j == 1)
            return at(y(), i);
        if (j == p + 1)
            return at(yold(), i);
        return vwork[(i - 1) + (j - 1) * n];
    }
    double& w(Index i, Index j) const
    {
        if (j == 1)
            return at(z(), i);
        if (j == p + 1)
            return at(zold(), i);
        return wwork[(i - 1) + (j - 1) * n];
    }
    void flip() { ycol = p + 2 - ycol; }
    void settle()
    {
        if (ycol != 1)
            for (Index i = 0; i < n; ++i) {
                std::swap(vwork[i], vwork[p * n + i]);
                std::swap(wwork[i], wwork[p * n + i]);
            }
        ycol = 1;
    }

    // sum_{i=1..k} u(i) V(i, j), summed in that order.
    double vdot(Index k, const double* u, Index j) const
    {
        if (j == 1)
            return ddot(k, u, 1, y().from(k), -1);
        if (j == p + 1)
            return ddot(k, u, 1, yold().from(k), -1);
        return ddot(k, u, 1, vcol(j), 1);
    }
};

// Brings the shifted columns V(., l) and W(., l) to order k for the
// candidate of size l (V(., 2) and W(., 2) from the previous order first
// when l = 2 follows a block step).
void shifted_columns(BlockState& st, Index l);

// Forms the candidate of size l at order k: the shifted columns, row and
// column l of M with its estimate (slot l holds the factors for l >= 3),
// ex(l), gy(l) and gz(l) when k + l < n, and e(l). my and mz are the
// maxima after size l - 1; myl and mzl receive those after size l.
void block_candidate(BlockState& st, Index l, double my, double mz,
                     double& myl, double& mzl);

// Takes the 1-by-1 step from k to k + 1 with pivot delta; thr is the
// threshold of the next step's test. ytop and ztop hold amax (advance.h) of
// y and z and, when unknowns remain, receive those of the new y and z.
void unit_step(BlockState& st, double thr, double& ytop, double& ztop);

// Takes the block step of size l with the candidate of that size. Returns
// false, changing nothing, when l = 2 and the 2-by-2 solve for the
// coefficients of x meets an exactly zero determinant.
bool block_step(BlockState& st, Index l);

} // namespace general
} // namespace velkard

#endif
