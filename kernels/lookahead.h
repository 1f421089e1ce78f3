// What the four look-ahead engines share: the acceptance test of a step,
// the normalisation of its estimate, the noise test of a residual, the test
// that keeps y before a 1-by-1 step, the rule that picks the size of a
// block step, the pmax = 2 choice and record, the fills of sigma, the
// layout common to both block look-aheads, the pivots of a slot, the solve
// with the starting block, and the two drivers: lookahead2 (dsyte2,
// dgete2) and block_lookahead (dsytbl, dgetbl), which run an engine's
// formulas through the starting block, the candidates, the steps, the
// failure and the condition numbers. The classical engines use the entry
// check, the normalisers and the failure fill too. Nothing declared here is
// exported.
//
// The symmetric engines (dsyte2, dsytbl) and the general ones (dgete2,
// dgetbl) differ in their formulas, not in these rules: a change to the
// test, to the search or to the driver loop is made here, once.
#ifndef VELKARD_LOOKAHEAD_H
#define VELKARD_LOOKAHEAD_H

#include <cmath>
#include <cstring>
#include <utility>

#include "advance.h"
#include "blas.h"
#include "util.h"
#include "velkard.h"

namespace velkard {

// The check of the order on entry to an engine: info = 1 and true for
// n < 1, otherwise info = 0 and false.
inline bool no_order(Index n, Index* info)
{
    *info = n < 1 ? 1 : 0;
    return n < 1;
}

// A step passes when its estimate is at least this fraction of the
// reference estimate sref.
constexpr double kAccept = 0.1;

// The threshold of the test against sref.
inline double threshold(double sref) { return kAccept * sref; }

// Whether estimate e passes threshold thr. A NaN e does not pass, on
// purpose: the engines test !passes(e(1), thr), so that a NaN 1-by-1
// estimate sends them to the look-ahead search (dsytbl, dgetbl) or to the
// 2-by-2 evaluation (dsyte2, dgete2) rather than into a 1-by-1 step, and
// the 1-by-1 steps test !passes(bound, thr), so that a NaN bound keeps y
// before the step for a search. The pmax = 2 choice (choose2) routes a NaN
// the other way, also on purpose.
inline bool passes(double e, double thr) { return e >= thr; }

// The normaliser of a symmetric estimate, max(my^2, 1).
inline double normaliser(double my) { return dmax(my * my, 1.0); }

// The normaliser of a general estimate, max(1, my, mz, my mz), with the
// maxima taken in this one order: max(max(mz, max(my, 1)), my mz). Its
// value does not depend on the order; only which NaN it returns when my
// and mz are both NaN does.
inline double normaliser(double my, double mz)
{
    return dmax(dmax(mz, dmax(my, 1.0)), my * mz);
}

// A residual below this fraction of the size of its terms is not divided
// by. Exact zeros and rounding noise lie far below it (1e-16 to 1e-10 while
// the recursion is accurate); residuals that are not noise were met down to
// 2e-2, where the vector recovered by the division keeps to the accuracy of
// the columns it comes from and the one from the block does not.
constexpr double kNoise = 1e-3;

// Whether the residual g = -f(k+2) - sum_i f(i+1) v(k+1-i) of a block
// look-ahead (gy(1) with f = t or r and v = y, gz(1) with c and z) is too
// small to divide by: exactly zero, or below kNoise times the size of the
// terms it is formed from, |f(k+2)| + ||f(2..k+1)||_1 max|v|. The entries
// of v carry errors in proportion to max|v|, small entries included, so the
// bound is taken with max|v| rather than with each term. A NaN is not
// noise.
inline bool noise(double g, Index k, const double* f, const Backward& v)
{
    const double mv = std::fabs(peak(at(v, 1), amax(k, v.from(k))));
    const double scale = std::fabs(at(f, k + 2)) + dasum(k, f + 1, 1) * mv;
    return g == 0.0 || std::fabs(g) < kNoise * scale;
}

// Whether a 1-by-1 step from k, whose next pivot is dnext, keeps y (and z)
// before the step for the search of the next step: unless fewer than two
// unknowns then remain or the next estimate, with the bound amax_bound
// (advance.h) on the maxima of the new y (and z), surely passes threshold
// thr, so that the next step searches no candidates. The symmetric step
// y := gamma y(k+1-i) + y(i), ytop the amax of y:
inline bool keep_old(Index k, Index n, double dnext, double ytop,
                     double gamma, double thr)
{
    const double mb = amax_bound(ytop, gamma, ytop);
    return k + 2 < n && !passes(std::fabs(dnext) / normaliser(mb), thr);
}

// The general step y := cy z(k+1-i) + y(i), z := cz y(k+1-i) + z(i), ytop
// and ztop the amax of y and z:
inline bool keep_old(Index k, Index n, double dnext, double ytop,
                     double ztop, double cy, double cz, double thr)
{
    const double myb = amax_bound(ytop, cy, ztop);
    const double mzb = amax_bound(ztop, cz, ytop);
    return k + 2 < n
           && !passes(std::fabs(dnext) / normaliser(myb, mzb), thr);
}

// The size of the step chosen by a block look-ahead search (pmax = p >= 3)
// at order k with threshold thr; e points to the estimates e(1..p).
// candidate(l) forms the candidate of size l = 2, 3, ... in turn, and
// next() is called when the search goes on to size l + 1 (the maxima of the
// shifted columns carry forward only then). The first candidate that
// passes is taken; a search that reaches k + l = n or l = p takes the first
// largest estimate among e(1..l) and lowers sref to it. Returns 0, with
// sref unchanged, when that estimate is exactly zero.
template <class Candidate, class Next>
Index block_search(Index k, Index n, Index p, const double* e, double thr,
                   double& sref, Candidate candidate, Next next)
{
    for (Index l = 2;; ++l) {
        candidate(l);
        if (passes(at(e, l), thr))
            return l;
        if (k + l < n) {
            next();
            if (l < p)
                continue;
        }
        const Index best = iamax(l, e);
        if (at(e, best) == 0.0)
            return 0;
        sref = dmin(at(e, best), sref);
        return best;
    }
}

// The choice of dsyte2 and dgete2 (pmax = 2) between the 1-by-1 estimate
// e1, which did not pass, and the 2-by-2 estimate e2: the 2-by-2 step
// unless e2 falls below thr too and e1 is strictly larger; when both fall
// below, sref drops to the larger. !(thr > e2) takes a NaN e2 as passing,
// on purpose: the 2-by-2 step is then taken, and its solve carries the NaN
// on. Returns 1 or 2, or 0 for the failure of an exactly zero e2.
inline Index choose2(double e1, double e2, double thr, double& sref)
{
    if (!(thr > e2))
        return 2;
    sref = dmin(sref, dmax(e1, e2));
    if (e1 > e2)
        return 1;
    if (e2 == 0.0)
        return 0;
    return 2;
}

// dgesl2 with a 2-by-2 matrix, or its transpose, that a solve whose status
// was checked has already used, unchanged since: the solve for x of the
// same step, or of the latest step when that was of size 2 (the starting
// block included), whose pivot is dprev from then on. dgesl2 fails only for
// an exactly zero determinant p11 p22 - p12 p21, whose products and
// difference have the same bits for the matrix and its transpose, and that
// solve found it nonzero; so this one cannot fail, and its status is
// dropped.
inline void dgesl2_again(const double* a11, const double* a21,
                         const double* a12, const double* a22,
                         const double* b1, const double* b2, double* x1,
                         double* x2)
{
    Index sol = 0;
    dgesl2(a11, a21, a12, a22, b1, b2, x1, x2, &sol);
}

// The smallest step estimate s_min, the divisor of cond1, is kept in two
// ways that differ only for a NaN estimate, and the difference is kept on
// purpose. The engines of pmax = 1 and 2 (dsytcl, dgetcl, dsyte2, dgete2)
// update it by `if (e < smin) smin = e`, which passes over a NaN: their
// cond1 stays that of the steps with a number, while cond2 of a NaN last
// step shows the NaN. The block look-ahead (dsytbl, dgetbl) takes smin =
// dmin(e, smin), which keeps a NaN once met, as the rest of that recursion
// propagates NaN. Changing either would change cond1 on NaN inputs.

// The estimates of dsyte2 and dgete2 (pmax = 2) and the record of their
// steps in sref, smin, slast and sigma.
struct Steps2 {
    bool fill;          // sigma is filled
    double* sigma;
    double e1 = 0.0;    // estimate of the 1-by-1 candidate
    double e2 = 0.0;    // estimate of the 2-by-2 candidate
    double sref = 0.0;  // reference estimate of the test
    double smin = 0.0;  // smallest estimate of the steps taken
    double slast = 0.0; // estimate of the latest step
    Index lprev = 1;    // size of the latest step

    // The starting block of size l, with its estimate in e1 (l = 1) or e2
    // (l = 2, e1 then the 1-by-1 estimate passed over).
    void start(Index l)
    {
        const double e = l == 1 ? e1 : e2;
        smin = e;
        sref = e;
        slast = e;
        lprev = l;
        record(0, l);
    }

    // A step of size l from order k, with its estimate in e1 or e2.
    void took(Index k, Index l)
    {
        const double e = l == 1 ? e1 : e2;
        if (e < smin) // passes over a NaN estimate, as said above
            smin = e;
        slast = e;
        lprev = l;
        record(k, l);
    }

private:
    void record(Index k, Index l);
};

// The failure of a step from order k: info = 2, and with fill sigma cleared
// from k + 1 to n.
inline void fail_fill(Index* info, bool fill, double* sigma, Index k, Index n)
{
    *info = 2;
    if (fill)
        for (Index i = k + 1; i <= n; ++i)
            at(sigma, i) = 0.0;
}

// The estimates of a step of size l from order k: its estimate e(l) at its
// last position, the negated estimates e(1..l-1) of the smaller sizes
// inside it.
inline void sigma_fill(double* sigma, Index k, Index l, const double* e)
{
    for (Index j = 1; j <= l - 1; ++j)
        at(sigma, k + j) = -at(e, j);
    at(sigma, k + l) = at(e, l);
}

inline void Steps2::record(Index k, Index l)
{
    if (fill) {
        const double est[2] = {e1, e2};
        sigma_fill(sigma, k, l, est);
    }
}

// The 2-by-2 look-ahead (pmax = 2) of dsyte2 and dgete2: the starting
// block, the 1-by-1 candidate, the 2-by-2 one when that does not pass, the
// choice, the steps, the failure and the condition numbers, for the engine
// en whose members are the formulas of one of the two:
//   k, x            the unknowns solved and the solution, a BackwardX
//   start(e1, e2)   e1 = |T_1|, and for n >= 2 e2 the smallest singular
//                   value of T_2
//   first(l)        x (and y, z while unknowns remain) of the starting
//                   block of size l, and delta; false when its 2-by-2 solve
//                   meets an exactly zero determinant
//   candidate1()    the 1-by-1 candidate from k; returns its estimate
//   candidate2(lp)  v (w) by the route the latest step, of size lp, leaves
//                   open, and the 2-by-2 candidate; returns its estimate
//   step1(thr)      the 1-by-1 step, thr the next step's threshold
//   step2()         the 2-by-2 step; false when its solve for x meets an
//                   exactly zero determinant
//   norm()          the norm of T that cond1 and cond2 divide
// The starting block is T_1 when e1 > e2, T_2 otherwise (a tie or a NaN
// included); a zero estimate of the block chosen fails. n >= 1; the outputs are
// those of dsyte2 and dgete2.
template <class Engine>
void lookahead2(Engine& en, Index n, bool fill, double* sigma, double* cond1,
                double* cond2, Index* nlook, Index* info)
{
    Steps2 es{fill, sigma};
    const auto fail = [&]() {
        fail_fill(info, fill, sigma, en.k, n);
        en.x.finish(en.k);
    };

    en.start(es.e1, es.e2);
    const Index lstart = n >= 2 && !(es.e1 > es.e2) ? 2 : 1;
    if ((lstart == 1 ? es.e1 : es.e2) == 0.0) {
        fail();
        return;
    }
    en.x.claim(0, lstart);
    if (!en.first(lstart)) {
        fail();
        return;
    }
    en.k = lstart;
    es.start(lstart);
    if (lstart == 2)
        *nlook = 1;

    while (en.k < n) {
        const Index k = en.k;
        es.e1 = en.candidate1();
        const double thr = threshold(es.sref);

        // The choice: a 2-by-2 step unless both candidates fall below the
        // threshold and the 1-by-1 one is strictly better.
        Index step = 1;
        if (!passes(es.e1, thr) && k + 1 < n) {
            es.e2 = en.candidate2(es.lprev);
            step = choose2(es.e1, es.e2, thr, es.sref);
            if (step == 0) {
                fail();
                return;
            }
        }

        if (step == 1) {
            en.step1(threshold(es.sref));
        } else {
            if (!en.step2()) {
                fail();
                return;
            }
            *nlook = *nlook + 1;
        }
        es.took(k, step);
    }

    en.x.finish(n);

    const double a = en.norm();
    *cond1 = a / es.smin;
    *cond2 = a / es.slast;
}

// Slot j of a workspace whose head (the vectors and the P-by-P candidate
// matrix) takes head reals: it begins at 0-based offset head + j(j^2 - 1)/3
// - 2, with j reals reserved for the pivots, followed by the j-by-j matrix
// with leading dimension j. Slots 2..P follow each other.
inline Index slot_offset(Index head, Index j)
{
    return head + j * (j * j - 1) / 3 - 2;
}

// The pivots of a slot: j Index values kept in the bytes of the j reals
// reserved for them at rv (room for j Index values of either width).
// std::memmove onto itself gives those bytes Index objects holding the same
// bytes, which dgesm may then write and dgesl read through an Index
// pointer; the reals are never read as reals meanwhile. No byte changes,
// and the workspace keeps its layout.
inline Index* slot_pivots(double* rv, Index j)
{
    return static_cast<Index*>(
        std::memmove(rv, rv, static_cast<std::size_t>(j) * sizeof(Index)));
}

// What the layouts of the two block look-aheads (SyLayout in dsytbl.h,
// GeLayout in dgetbl.h) share: the order n, P = pmax, work with e(1..P),
// ex(1..P) and gy(1..P) at its head and the slots after the first head
// reals, and vwork, the n-by-(P + 2) matrix V with columns 1 (y) and P + 1
// (y before the latest step) stored backwards and the others forwards.
struct BlockLayout {
    Index n;
    Index p;
    Index head;     // reals of work before slot 2's pivots, plus 2
    double* work;
    double* vwork;
    Index ycol = 1; // the column whose storage holds y: 1, or P + 1 flipped

    BlockLayout(Index n_, Index p_, Index head_, double* work_,
                double* vwork_)
        : n(n_), p(p_), head(head_), work(work_), vwork(vwork_)
    {
    }

    double& e(Index j) { return work[j - 1]; }
    double& ex(Index j) { return work[p + j - 1]; }
    double& gy(Index j) { return work[2 * p + j - 1]; }

    // Slot j: its pivots, then its j-by-j matrix. The pivots have no const
    // accessor: slot_pivots gives the bytes Index objects, a write.
    Index* piv(Index j) { return slot_pivots(slot(j), j); }
    double* mat(Index j) { return slot(j) + j; }

    // Columns 2..P and P + 2, stored forwards.
    double* vcol(Index j) { return vwork + (j - 1) * n; }
    const double* vcol(Index j) const { return vwork + (j - 1) * n; }
    // Columns 1 and P + 1, stored backwards.
    Backward y() { return Backward{vwork + ycol * n}; }
    Backward yold() { return Backward{vwork + (p + 2 - ycol) * n}; }
    double& v(Index i, Index j) { return *pos(vwork, i, j); }
    void flip() { ycol = p + 2 - ycol; }

    // sum_{i=1..k} u(i) V(i, j), summed in that order.
    double vdot(Index k, const double* u, Index j) const
    {
        if (j == 1)
            return ddot(k, u, 1, vwork + ycol * n - k, -1);
        if (j == p + 1)
            return ddot(k, u, 1, vwork + (p + 2 - ycol) * n - k, -1);
        return ddot(k, u, 1, vcol(j), 1);
    }

protected:
    // Position (i, j) of an n-by-(P + 2) matrix laid out as V.
    double* pos(double* base, Index i, Index j) const
    {
        if (j == 1)
            return base + ycol * n - i;
        if (j == p + 1)
            return base + (p + 2 - ycol) * n - i;
        return base + (i - 1) + (j - 1) * n;
    }
    // Gives column 1 of a matrix laid out as V its own storage back.
    void settle(double* base)
    {
        if (ycol != 1)
            for (Index i = 0; i < n; ++i)
                std::swap(base[i], base[p * n + i]);
    }

private:
    double* slot(Index j) { return work + slot_offset(head, j); }
};

// The estimates at the leading blocks T_3 .. T_m of the Toeplitz matrix with
// first row r and first column c, with their factors kept in slots 3..m
// (e(1) and e(2) are the caller's), and the starting block: the first
// leading block of largest estimate among T_1 .. T_m.
template <class Layout>
Index start_block(Layout& ws, Index m, const double* r, const double* c)
{
    for (Index j = 3; j <= m; ++j) {
        dtplz(&j, r, c, ws.mat(j));
        dgesm(ws.mat(j), &j, &j, ws.piv(j), &ws.e(j), ws.scratch());
    }
    return iamax(m, ws.work);
}

// A block look-ahead step of size l from order k with the estimates e:
// smin and slast follow its estimate e(l), with dmin (see above), and with
// fill sigma gets its estimates.
inline void step_taken(const double* e, Index k, Index l, bool fill,
                       double* sigma, double& smin, double& slast)
{
    smin = dmin(at(e, l), smin);
    slast = at(e, l);
    if (fill)
        sigma_fill(sigma, k, l, e);
}

// Solves with the starting block of size l >= 3, factored by dgesm into a
// and piv: job 0 the block, otherwise its transpose, with the right-hand
// side f(1..l), negated when negate; dgesl solves in place forwards, so the
// solve runs in the l reals of stage and the solution is copied to
// v(1..l), a vector stored forwards or backwards.
template <class Vector>
void start_solve(const double* a, const Index* piv, Index l, Index job,
                 const double* f, bool negate, double* stage, Vector& v)
{
    for (Index i = 1; i <= l; ++i)
        at(stage, i) = negate ? -at(f, i) : at(f, i);
    dgesl(a, &l, &l, piv, stage, &job);
    for (Index i = 1; i <= l; ++i)
        at(v, i) = at(stage, i);
}

// The block look-ahead (pmax = p >= 3) of dsytbl and dgetbl: the starting
// block, the 1-by-1 candidate, the search, the steps, the failure and the
// condition numbers, for the engine en whose members are the formulas of
// one of the two:
//   ws, st          its layout (e(1..p) at the head of ws.work, settle())
//                   and its state (st.k, st.s)
//   x               the solution, a BackwardX
//   start()         the estimates e(1..min(n, p)) of the leading blocks;
//                   returns the starting block's size
//   first(l)        x (and y, z when l < n) of the starting block of size
//                   l; false when its 2-by-2 solve meets an exactly zero
//                   determinant
//   pivot()         delta and the maxima of y (z) once the starting block
//                   leaves unknowns
//   candidate1()    the 1-by-1 candidate from st.k, its estimate in e(1)
//   candidate(l)    the candidate of size l >= 2 for block_search, and
//   widen()         what it does when the search goes on to size l + 1
//   step1(thr)      the 1-by-1 step, thr the next step's threshold
//   step(l)         the block step of size l >= 2; false when its 2-by-2
//                   solve for mu meets an exactly zero determinant
//   norm()          the norm of T that cond1 and cond2 divide
// n, fill, sigma and the outputs are those of dsytbl and dgetbl, with
// nlook = 0 and info = 0 already set.
template <class Engine>
void block_lookahead(Engine& en, Index n, Index p, bool fill, double* sigma,
                     double* cond1, double* cond2, Index* nlook, Index* info)
{
    auto& ws = en.ws;
    auto& st = en.st;
    const auto fail = [&]() {
        fail_fill(info, fill, sigma, st.k, n);
        en.x.finish(st.k);
        ws.settle();
    };

    const Index lstart = en.start();
    double sref = ws.e(lstart);
    if (sref == 0.0) {
        fail();
        return;
    }
    if (fill)
        sigma_fill(sigma, 0, lstart, ws.work);
    en.x.claim(0, lstart);
    if (!en.first(lstart)) {
        fail();
        return;
    }
    if (lstart >= 2)
        *nlook = 1;
    st.k = lstart;
    st.s = lstart;
    double smin = ws.e(lstart);
    double slast = ws.e(lstart);
    if (st.k < n)
        en.pivot();

    while (st.k < n) {
        const Index k = st.k;
        en.candidate1();
        const double thr = threshold(sref);

        // The size of the step: 1 when the 1-by-1 candidate passes or one
        // unknown remains; otherwise the size block_search picks.
        Index step = 1;
        if (!passes(ws.e(1), thr) && k + 1 < n) {
            step = block_search(
                k, n, p, ws.work, thr, sref,
                [&](Index l) { en.candidate(l); }, [&]() { en.widen(); });
            if (step == 0) {
                fail();
                return;
            }
        }

        en.x.claim(k, step);
        if (step == 1) {
            en.step1(threshold(sref));
        } else {
            if (!en.step(step)) {
                fail();
                return;
            }
            *nlook = *nlook + 1;
        }

        step_taken(ws.work, k, step, fill, sigma, smin, slast);
    }

    en.x.finish(n);
    ws.settle();

    const double a = en.norm();
    *cond1 = a / smin;
    *cond2 = a / slast;
}

} // namespace velkard

#endif
