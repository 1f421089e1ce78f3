// Fast Fourier transforms for the checked solves: a radix-2 transform of
// power-of-two length and, over it, a transform of any length (Bluestein).
// Complex vectors are arrays of doubles in pairs (re, im): element k at 2k
// and 2k + 1. Every table is computed into the caller's storage by each
// call that needs it; nothing is cached between calls. Nothing declared here
// is exported.
#ifndef VELKARD_FFT_H
#define VELKARD_FFT_H

#include "velkard.h"

namespace velkard {

// The smallest power of two >= m, for 1 <= m <= 2^(bits of Index - 2).
Index fft_length(Index m);

// tw (len reals, len/2 complex) := exp(-2 pi i k / len), k = 0 .. len/2 - 1,
// for a power of two len >= 2.
void fft_twiddles(Index len, double* tw);

// z(k) := sum_j z(j) exp(-+2 pi i j k / len), in place, for a power of two
// len >= 1 (len = 1 leaves z as it is): the minus sign forward, the plus
// sign when inverse, unnormalised. tw from fft_twiddles(len, tw).
void fft(Index len, double* z, const double* tw, bool inverse);

// Reals of storage that dft needs for length n >= 1.
Index dft_work_length(Index n);

// Prepares work (dft_work_length(n) reals) for transforms of length n.
void dft_prepare(Index n, double* work);

// z(k) := sum_j z(j) exp(-+2 pi i j k / n) for any n >= 1, in place,
// unnormalised, with work from dft_prepare(n, work) (work's tables stay as
// they are, so that one preparation serves many transforms).
void dft(Index n, double* z, bool inverse, double* work);

} // namespace velkard

#endif
