// dgete2: solve a general Toeplitz system by the Levinson recursion with
// 2-by-2 look-ahead.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch 4n reals: ynew(1..n) staging area for y and v,
//                  ynew(n+1..2n) yold, ynew(2n+1..3n) staging area for z and
//                  w, ynew(3n+1..4n) zold (y and z before the latest step);
//                  y and yold, z and zold trade places at every 1-by-1 step
//   y      scratch 2n reals: y(1..n) with T_k^T y = -(r(2), ..., r(k+1)),
//                  y(n+1..2n) v with T_k^T v = -(r(3), ..., r(k+2))
//   z      scratch 2n reals: z(1..n) with T_k z = -(c(2), ..., c(k+1)),
//                  z(n+1..2n) w with T_k w = -(c(3), ..., c(k+2))
//   x      out     solution, n reals
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate); not
//                  written on failure
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step); not
//                  written on failure
//   nlook  out     number of 2-by-2 steps, the starting block included
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1; 2 an exactly singular step
//
// The twin of dsyte2 for a nonsymmetric T: y and v belong to T^T and are
// corrected along z and w reversed, z and w along y and v reversed, and x
// along y and v; the 2-by-2 solves for y and v use M^T. Estimates are
// normalised by max(1, my, mz, my mz). The last unknown is reached by a
// 1-by-1 step without a zero test. Nothing past r(n), c(n) or b(n) is read.
// On failure sigma is cleared from the first unknown of the failing step.
// y, v, z, w, yold, zold and, until the return, x are stored backwards
// (advance.h), so that the reversed dot products of the 1-by-1 steps run
// with unit strides.
#include <cmath>
#include <utility>

#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "util.h"

using namespace velkard;


extern "C" void dgete2(const Index* n, const double* r, const double* c,
                       const double* b, const Index* job, double* ynew,
                       double* y, double* z, double* x, double* cond1,
                       double* cond2, Index* nlook, double* sigma,
                       Index* info)
{
    const Index nn = *n;
    *nlook = 0;
    Index k = 0;
    if (no_order(nn, info))
        return;
    Steps2 es{*job != 0, sigma};

    Backward yold{ynew + 2 * nn};
    double* znew = ynew + 2 * nn;
    Backward zold{ynew + 4 * nn};
    Backward yv{y + nn};
    const Backward v{y + 2 * nn};
    Backward zv{z + nn};
    const Backward w{z + 2 * nn};
    const BackwardX xv(x, nn, y);

    const auto fail = [&]() {
        fail_fill(info, es.fill, sigma, k, nn);
        xv.finish(k);
    };

    const double r1 = at(r, 1);
    double delta = 0.0;  // pivot of a 1-by-1 step from k
    double dprev = 0.0;  // pivot of the latest step; M(1, 1) after a 2-by-2 one
    double m12 = 0.0;    // M(1, 2)
    double m21 = 0.0;    // M(2, 1)
    double m22 = 0.0;    // M(2, 2)
    double ytop = 0.0;   // amax of y(1..k) and z(1..k), as advance.h
    double ztop = 0.0;   // defines it
    StepDots dots;       // of the 1-by-1 candidate, from a 1-by-1 step's pass
    Index sol = 0;

    // Starting block: size 1 unless T_2 has the larger smallest singular value.
    bool start1 = true;
    double s2 = 0.0;
    if (nn == 1) {
        if (r1 == 0.0) {
            fail();
            return;
        }
    } else {
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        double s2max = 0.0;
        dgesv2(&r1, &r2, &c2, &r1, &s2max, &s2);
        start1 = std::fabs(r1) > s2;
    }

    if (start1) {
        xv.claim(0, 1);
        at(xv, 1) = at(b, 1) / r1;
        dprev = r1;
        if (nn >= 2) {
            at(yv, 1) = -(at(r, 2) / r1);
            at(zv, 1) = -(at(c, 2) / r1);
            delta = at(c, 2) * at(yv, 1) + r1;
            ytop = amax(1, yv.from(1));
            ztop = amax(1, zv.from(1));
        }
        es.e1 = std::fabs(r1);
        es.start(1);
        k = 1;
    } else {
        if (s2 == 0.0) {
            fail();
            return;
        }
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        xv.claim(0, 2);
        dgesl2(&r1, &c2, &r2, &r1, b, b + 1, &at(xv, 1), &at(xv, 2), &sol);
        if (sol != 0) {
            fail();
            return;
        }
        if (nn > 2) {
            const double gy1 = -r2;
            const double gy2 = -at(r, 3);
            dgesl2_again(&r1, &r2, &c2, &r1, &gy1, &gy2, &at(yv, 1),
                         &at(yv, 2));
            const double gz1 = -c2;
            const double gz2 = -at(c, 3);
            dgesl2_again(&r1, &c2, &r2, &r1, &gz1, &gz2, &at(zv, 1),
                         &at(zv, 2));
            delta = (c2 * at(yv, 1) + r1) + at(c, 3) * at(yv, 2);
            ytop = amax(2, yv.from(2));
            ztop = amax(2, zv.from(2));
        }
        es.e1 = std::fabs(r1);
        es.e2 = s2;
        es.start(2);
        k = 2;
        *nlook = 1;
    }

    while (k < nn) {
        // The 1-by-1 candidate.
        const bool more1 = k + 1 < nn;
        const double ex1 = at(b, k + 1) - dots.x_dot(k, c, xv);
        double gy1 = 0.0;
        double gz1 = 0.0;
        if (more1) {
            gy1 = -at(r, k + 2) - dots.y_dot(k, r, yv);
            gz1 = -at(c, k + 2) - dots.z_dot(k, c, zv);
        }
        dots.held = false;
        const double my = std::fabs(peak(at(yv, 1), ytop));
        const double mz = std::fabs(peak(at(zv, 1), ztop));
        es.e1 = std::fabs(delta) / normaliser(my, mz);
        const double thr = threshold(es.sref);

        bool take2 = false;
        double ex2 = 0.0;
        double gy2 = 0.0;
        double gz2 = 0.0;
        if (!passes(es.e1, thr) && more1) {
            // v and w of order k, by the route the latest step leaves open.
            if (es.lprev == 1) {
                const double qy = gy1 / dprev;
                const double qz = gz1 / dprev;
                for (Index i = 1; i <= k - 1; ++i) {
                    at(v, i) = (at(yv, i + 1) - at(yv, 1) * at(yv, i))
                               + at(zold, k - i) * qy;
                    at(w, i) = (at(zv, i + 1) - at(zv, 1) * at(zv, i))
                               + qz * at(yold, k - i);
                }
                at(v, k) = qy - at(yv, 1) * at(yv, k);
                at(w, k) = qz - at(zv, 1) * at(zv, k);
            } else if (k == 2) {
                const double r2 = at(r, 2);
                const double c2 = at(c, 2);
                const double hv1 = -at(r, 3);
                const double hv2 = -at(r, 4);
                dgesl2_again(&r1, &r2, &c2, &r1, &hv1, &hv2, &at(v, 1),
                             &at(v, 2));
                const double hw1 = -at(c, 3);
                const double hw2 = -at(c, 4);
                dgesl2_again(&r1, &c2, &r2, &r1, &hw1, &hw2, &at(w, 1),
                             &at(w, 2));
            } else {
                // Through the matrix kept from the latest 2-by-2 step.
                const double hv1
                    = -at(r, k + 1) - ddot(k - 2, r + 1, 1, v.from(k - 2), 1);
                const double hv2
                    = -at(r, k + 2) - ddot(k - 2, r + 2, 1, v.from(k - 2), 1);
                double uv1 = 0.0;
                double uv2 = 0.0;
                dgesl2_again(&dprev, &m12, &m21, &m22, &hv1, &hv2, &uv1, &uv2);
                const double hw1
                    = -at(c, k + 1) - ddot(k - 2, c + 1, 1, w.from(k - 2), 1);
                const double hw2
                    = -at(c, k + 2) - ddot(k - 2, c + 2, 1, w.from(k - 2), 1);
                double uw1 = 0.0;
                double uw2 = 0.0;
                dgesl2_again(&dprev, &m21, &m12, &m22, &hw1, &hw2, &uw1, &uw2);
                for (Index i = 1; i <= k - 2; ++i) {
                    at(ynew, i) = (at(zold, k - 1 - i) * uv1 + at(v, i))
                                  + at(w, k - 1 - i) * uv2;
                    at(znew, i) = (at(yold, k - 1 - i) * uw1 + at(w, i))
                                  + at(v, k - 1 - i) * uw2;
                }
                for (Index i = 1; i <= k - 2; ++i) {
                    at(v, i) = at(ynew, i);
                    at(w, i) = at(znew, i);
                }
                at(v, k - 1) = uv1;
                at(v, k) = uv2;
                at(w, k - 1) = uw1;
                at(w, k) = uw2;
            }

            // The 2-by-2 candidate; dgesv2 is given M^T row by row.
            m12 = at(r, 2) + ddot(k, c + 1, 1, v.from(k), -1);
            m21 = at(c, 2) + ddot(k, c + 2, 1, yv.from(k), -1);
            m22 = r1 + ddot(k, c + 2, 1, v.from(k), -1);
            double bigm = 0.0;
            double smallm = 0.0;
            dgesv2(&delta, &m21, &m12, &m22, &bigm, &smallm);
            ex2 = at(b, k + 2) - ddot(k, c + 2, 1, xv.from(k), 1);
            if (k + 2 < nn) {
                gy2 = -at(r, k + 3) - ddot(k, r + 2, 1, yv.from(k), 1);
                gz2 = -at(c, k + 3) - ddot(k, c + 2, 1, zv.from(k), 1);
            }
            const double mv = std::fabs(peak(at(v, 1), amax(k, v.from(k))));
            const double mw = std::fabs(peak(at(w, 1), amax(k, w.from(k))));
            const double my2 = dmax(mv, my);
            const double mz2 = dmax(mz, mw);
            es.e2 = smallm / normaliser(my2, mz2);

            // The choice: a 2-by-2 step unless both candidates fall below
            // the threshold and the 1-by-1 one is strictly better.
            const Index choice = choose2(es.e1, es.e2, thr, es.sref);
            if (choice == 0) {
                fail();
                return;
            }
            take2 = choice == 2;
        }

        if (!take2) {
            const double mu = ex1 / delta;
            double cy = 0.0;
            double cz = 0.0;
            if (more1) {
                cy = gy1 / delta;
                cz = gz1 / delta;
                // The old y and z become yold and zold (the new ones are
                // written where those were) unless the next step, with the
                // bounds on the new y and z, surely passes and so evaluates
                // no 2-by-2 step.
                const double dnext = delta - gy1 * cz;
                if (keep_old(k, nn, dnext, ytop, ztop, cy, cz,
                             threshold(es.sref))) {
                    advance_ge(k, mu, cy, cz, xv.from(k), yv.from(k),
                               zv.from(k), yold.from(k), zold.from(k), r, c,
                               ytop, ztop, dots);
                    std::swap(yv, yold);
                    std::swap(zv, zold);
                } else {
                    advance_ge(k, mu, cy, cz, xv.from(k), yv.from(k),
                               zv.from(k), yv.from(k), zv.from(k), r, c, ytop,
                               ztop, dots);
                }
            } else {
                advance_x(k, mu, xv.from(k), yv.from(k));
            }
            xv.claim(k, 1);
            k = k + 1;
            at(xv, k) = mu;
            if (k < nn) {
                at(yv, k) = cy;
                at(zv, k) = cz;
                ytop = amax_join(ytop, cy);
                ztop = amax_join(ztop, cz);
                dprev = delta;
                delta = delta - gy1 * cz;
            }
            es.took(k - 1, 1);
        } else {
            double mu1 = 0.0;
            double mu2 = 0.0;
            dgesl2(&delta, &m21, &m12, &m22, &ex1, &ex2, &mu1, &mu2, &sol);
            if (sol != 0) {
                fail();
                return;
            }
            for (Index i = 1; i <= k; ++i) {
                at(yold, i) = at(yv, i);
                at(zold, i) = at(zv, i);
                at(xv, i) = (at(yv, k + 1 - i) * mu1 + at(xv, i))
                            + at(v, k + 1 - i) * mu2;
            }
            double cy1 = 0.0;
            double cy2 = 0.0;
            double cz1 = 0.0;
            double cz2 = 0.0;
            if (k + 2 < nn) {
                dgesl2_again(&delta, &m12, &m21, &m22, &gy1, &gy2, &cy1, &cy2);
                dgesl2_again(&delta, &m21, &m12, &m22, &gz1, &gz2, &cz1, &cz2);
                for (Index i = 1; i <= k; ++i) {
                    at(ynew, i) = (at(zv, k + 1 - i) * cy1 + at(yv, i))
                                  + at(w, k + 1 - i) * cy2;
                    at(znew, i) = (at(yv, k + 1 - i) * cz1 + at(zv, i))
                                  + at(v, k + 1 - i) * cz2;
                }
                for (Index i = 1; i <= k; ++i) {
                    at(yv, i) = at(ynew, i);
                    at(zv, i) = at(znew, i);
                }
            }
            xv.claim(k, 2);
            k = k + 2;
            at(xv, k - 1) = mu1;
            at(xv, k) = mu2;
            if (k < nn) {
                at(yv, k - 1) = cy1;
                at(yv, k) = cy2;
                at(zv, k - 1) = cz1;
                at(zv, k) = cz2;
                dprev = delta;
                delta = r1 + ddot(k, c + 1, 1, yv.from(k), -1);
                ytop = amax(k, yv.from(k));
                ztop = amax(k, zv.from(k));
            }
            *nlook = *nlook + 1;
            es.took(k - 2, 2);
        }
    }

    xv.finish(nn);

    const double a = dmax(dasum(nn, r, 1), dasum(nn, c, 1));
    *cond1 = a / es.smin;
    *cond2 = a / es.slast;
}
