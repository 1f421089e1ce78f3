// Complex arithmetic on a pair of doubles for the transforms. The operators
// are written out on the real and imaginary parts, so that a product is the
// four real products and two sums it is on paper and no library routine
// (with its recovery of NaN results) is called. Nothing declared here is
// exported.
#ifndef VELKARD_CPAIR_H
#define VELKARD_CPAIR_H

#include "velkard.h"

namespace velkard {

struct Cx {
    double re, im;
};

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, Cx b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Cx operator*(double s, Cx a) { return {s * a.re, s * a.im}; }
inline Cx operator-(Cx a) { return {-a.re, -a.im}; }
inline Cx conj(Cx a) { return {a.re, -a.im}; }
// i a and -i a, exactly.
inline Cx times_i(Cx a) { return {-a.im, a.re}; }
inline Cx times_minus_i(Cx a) { return {a.im, -a.re}; }

// Element k (0-based) of a complex vector held as (re, im) pairs of doubles.
inline Cx get(const double* z, Index k) { return {z[2 * k], z[2 * k + 1]}; }
inline void put(double* z, Index k, Cx v)
{
    z[2 * k] = v.re;
    z[2 * k + 1] = v.im;
}

} // namespace velkard

#endif
