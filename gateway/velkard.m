%VELKARD Solve a real Toeplitz system T*x = b with look-ahead.
%
%   x = velkard(t, b)             symmetric T = toeplitz(t), pmax = 10
%   x = velkard(t, b, pmax)       symmetric T, block steps of size <= pmax
%   x = velkard(c, r, b)          general T, first column c, first row r
%   x = velkard(c, r, b, pmax)    general T, block steps of size <= pmax
%   [x, cond1, cond2, nlook] = velkard(...)
%
%   velkard solves T*x = b in O(n^2) operations with a Levinson-type
%   recursion over the leading blocks of T. Where a leading block is
%   singular or nearly so, it looks ahead and takes one block step of size
%   2 to pmax over it, so it solves systems on which the classical Levinson
%   recursion (pmax = 1) divides by zero or loses its accuracy.
%
%   Every solution is checked: velkard forms its normwise backward error
%   eta = norm(b - T*x, inf) / (norm(T, inf)*norm(x, inf) + norm(b, inf))
%   in O(n log n) operations. Above 256*eps it refines x with the same
%   recursion, and where that does not bring eta below 256*eps it solves
%   T*x = b again by a pivoted O(n^2) method that does not depend on the
%   leading blocks (Gaussian elimination with partial pivoting on the
%   Cauchy-like matrix that Fourier transforms turn T into; substitution
%   for a triangular T) and refines that x with it while each step gains
%   tenfold, past 256*eps too. That method needs about 16*n^2 bytes while
%   it runs. When no method reaches 256*eps, x is the one of smallest eta
%   and velkard:inaccurate warns. Data far from 1 in scale (largest entry
%   outside 2^-256 ... 2^256) are solved scaled by a power of two. For
%   answers as accurate as a dense LU solve or better, velkard_refine takes
%   the same inputs and refines x with residuals formed exactly, at 2.2 to
%   2.6 times the time of one solve (the benchmark's figures at n = 10^4
%   and 2*10^4: bench/results/refine.md and performance.md of the source
%   tree).
%
%   Examples (each runs as written; the tests of this file run them):
%
%     t = [4 1 0.5];  b = [4; -1; 7.5];
%     x = velkard(t, b)             % x = [1; -1; 2], toeplitz(t) \ b
%     x = velkard(t, b, 1)          % the same by the classical recursion
%
%     c = [4 2 1];  r = [4 -1 0.5];  b = [6; -4; 7];
%     x = velkard(c, r, b)          % x = [1; -1; 2], toeplitz(c, r) \ b
%     [x, cond1, cond2, nlook] = velkard(c, r, b, 2)
%                                   % cond1 = 1.75, cond2 = 1.5556, nlook = 0
%
%   A zero diagonal: the leading 1-by-1 block t(1) = 0 is singular, T is
%   not. The classical recursion divides by t(1); velkard steps over it:
%
%     t = [0 1 0.5];  b = [3.5; 4; 2.5];
%     [x, cond1, cond2, nlook] = velkard(t, b)
%                                   % x = [1; 2; 3], cond1 = cond2 = 1.5,
%                                   % nlook = 1 (one block step)
%     velkard(t, b, 1)              % error velkard:dsytepFailed
%
%   A run of singular leading blocks (T_1, T_2 and T_3 here) needs a block
%   step longer than the run: pmax = 1, 2 and 3 fail, the default solves it.
%
%     t = [0 0 1 0.5 0.25 0.125];
%     x = velkard(t, toeplitz(t) * (1:6)')   % x = (1:6)', exactly
%
%   Inputs
%     t, c, r, b  real full double vectors of one length n, as rows or
%                 columns. The length of an input is the larger of its
%                 numbers of rows and columns; of a matrix only the first n
%                 elements in column order are used (velkard:matrixInput
%                 warns). For several right-hand sides, call once per
%                 column of b.
%     diagonal    in the general form, r(1). c(1) enters only ||T|| below;
%                 toeplitz(c, r) takes c(1) instead (velkard:diagonalConflict
%                 warns when they differ).
%     pmax        the first element of the input, truncated toward zero
%                 (2.9 gives 2; of a complex pmax the real part), between 1
%                 and 200; 10 when not given. A third input of length 1 is
%                 pmax, so with n = 1 velkard(t, b, p) is the symmetric form.
%     more        inputs after pmax (the fourth of the symmetric form, the
%                 fifth of the general one) are not read, and
%                 velkard:ignoredInput warns. With n = 1, velkard(2, 2, 5,
%                 10) is the symmetric form with pmax = 5 and returns 1,
%                 where toeplitz(2, 2) \ 5 is 2.5: for n = 1 just divide.
%     NaN, Inf    in t, c, r or b are not checked: they reach x, without a
%                 warning, and x is neither refined nor solved again. pmax
%                 NaN is an error, Inf too large, -Inf below 1.
%
%   Outputs
%     x      the solution, an n-by-1 column, also when no output is asked for
%     cond1  ||T|| / (smallest step estimate) of the first solve
%     cond2  ||T|| / (estimate of the last step) of the first solve
%     nlook  the number of block steps (steps of size 2 or more) of the
%            first solve
%   Each step of the recursion pivots on a block of T and estimates that
%   block's smallest singular value; ||T|| is norm(t, 1), or
%   max(norm(c, 1), norm(r, 1)). The general solver with pmax >= 2 never
%   reports cond1 below cond2.
%
%   What cond1 and cond2 are (the accuracy report of the source tree,
%   bench/results/accuracy.md, section "Condition estimates", written by
%   bash scripts/bench.sh --skip-perf, measures them on its families):
%     - Neither is the condition number of T: over the report's systems
%       their ratio to cond(T, 1) spans several orders of magnitude. For
%       t = [2 -1 zeros(1, 2998)], [x, cond1, cond2] =
%       velkard(t, ones(3000, 1)) gives cond1 = cond2 = 3.0, where
%       1/rcond(toeplitz(t)) = 4.5e6.
%     - cond1 is large when the recursion pivoted on a nearly singular
%       block. With pmax = 1 that block costs the first solve about
%       log10(cond1) digits: for velkard([1e-17 1], [1 1], 1) it gives
%       [0; 1] with cond1 = 1e17; the check sees the large backward error,
%       and one step of refinement returns [1; 1] (velkard:nearlySingular
%       still warns, on cond1).
%     - cond1 alone does not bound the error of the recursion: the x of
%       the tridiagonal T above is 3e-11 from the solution with cond1 = 3,
%       and banded T with a zero diagonal, such as t = [0 1 1 1 zeros(1,
%       996)] (cond1 2e3 to 1e5, by the BLAS), send the recursion wrong in every
%       digit.
%       The check catches such answers: an x that passes it has a backward
%       error of at most 256*eps, so its relative error is at most about
%       256*eps*cond(T, inf).
%
%   Choosing pmax
%     1      the classical recursion, cheapest. It fails on a singular
%            leading block (velkard:dsytepFailed) and loses log10(cond1)
%            digits on a nearly singular one, which the check then mends
%            at the cost of its refinement or fallback.
%     2      passes isolated singular leading blocks, not a run of them
%            (the example t = [0 0 1 0.5 0.25 0.125] above).
%     10     the default: in the accuracy report, a finite x for every
%            family with a nonsingular T.
%     larger a pmax above the default changes the first solve's errors on
%            a few of the report's families, for better or worse, and
%            costs storage: pmax^3/3 reals of work (22 MB at pmax = 200)
%            and one or two n-by-(pmax + 2) arrays.
%
%   Warnings, raised after a successful solve and leaving the outputs as
%   they are; warning('off', id) turns one off:
%     velkard:nearlySingular    every value read is finite, and x is not,
%                               or cond1 is Inf, NaN or at least 1/eps:
%                                 velkard([1 2 1], [1 2 3])  % T singular,
%                                                    % x = [-Inf; NaN; Inf]
%                                 velkard([1e-17 1], [1 1], 1)
%     velkard:ignoredInput      inputs after pmax were given; the message
%                               says how the call was read:
%                                 velkard(2, 2, 5, 10)  % pmax = 5, x = 1
%     velkard:matrixInput       an input read as a vector is a matrix:
%                                 velkard([4 1 0.5], [4 -1 7.5; 1 1 1]')
%     velkard:diagonalConflict  general form, c(1) ~= r(1); x solves the
%                               system with diagonal r(1):
%                                 velkard([7 2 1], [4 -1 0.5], [6 -4 7])
%                                                    % x = [1; -1; 2]
%     velkard:inaccurate        every value read is finite, nearlySingular
%                               does not apply, and no method reached a
%                               backward error of 256*eps; the message
%                               gives the eta of the x returned
%
%   Errors (identifier, with inputs that raise it):
%     velkard:need2Inputs      velkard(1)
%     velkard:tooManyInputs    [a, b, c, d, e] = velkard([1 2], [1 2])
%     velkard:sizesDoNotMatch  velkard([1 2 3], [1 2]),
%                              velkard([1 2 3], [1 2 3], [1 2]) (a third
%                              input neither of length 1 nor n),
%                              velkard(zeros(1, 0), 1) (1-by-0 has length 1
%                              and no element), velkard([2 1], [1 1], [1 1],
%                              []) (an empty pmax). The lengths are compared
%                              before the classes: velkard(struct('a', 1),
%                              [1 2]) raises this error too.
%     velkard:inputNotDouble   an input of the right length that is not a
%                              full double array: velkard(single([2 1]),
%                              [1 1]), velkard(struct('a', {2, 1}), [1 1]),
%                              velkard([2 1], [1 1], int8(1)); also sparse,
%                              integer, logical, char and cell inputs
%     velkard:complexInput     velkard([2 1i], [1 1]) (t, c, r or b complex)
%     velkard:pmaxTooLarge     velkard([2 1], [1 1], 201), also pmax = Inf
%     velkard:pmaxNotANumber   velkard([2 1], [1 1], NaN)
%     velkard:tooLarge         (pmax + 2)*n reals do not fit the integer or
%                              address range (in 32-bit MATLAB n > 2,657,776
%                              at pmax = 200)
%     velkard:dsytepFailed     the symmetric solver failed: velkard([], [])
%                              (n = 0), velkard([2 1], [1 1], 0.5) (pmax
%                              below 1), velkard([1 1], [1 2], 1) (a
%                              singular block that pmax does not pass)
%     velkard:dgetepFailed     the same for the general form:
%                              velkard([1 1], [1 1], [1 2], 1)
%     velkard:outOfMemory      the storage of the fallback could not be
%                              obtained (where MATLAB's allocator does not
%                              raise its own error first)
%
%   See also: velkard_refine, toeplitz, mldivide.

%!shared t, b, c, r, bg
%! t = [4; 1; 0.5; 0.25; 0.125];
%! b = [1; 2; 3; 4; 5];
%! c = [5; 3; 1; -1; 0.25];
%! r = [5; 1; -2; 0.5; 1];
%! bg = [2; -1; 0; 1; 3];

%!test
%! [x, cond1, cond2, nlook] = velkard (t, b, 1);
%! T = toeplitz (t);
%! assert (size (x), [5, 1]);
%! assert (x, T \ b, 1e-12 * norm (x));
%! assert (nlook, 0);
%! assert (cond1 >= cond2 && cond2 >= 1);

%!test
%! [x, cond1, cond2, nlook] = velkard (c, r, bg, 1);
%! assert (x, toeplitz (c, r) \ bg, 1e-12 * norm (x));
%! assert (isreal (nlook) && nlook == 0);
%! assert (cond1 >= cond2);

%!test
%! % The default pmax steps over a singular leading block (a zero diagonal).
%! ts = [0 1 0.5 0.25 0.125 0.0625];
%! bs = (1:6)';
%! [x, cond1, cond2, nlook] = velkard (ts, bs);
%! assert (x, toeplitz (ts) \ bs, 1e-12 * norm (x));
%! assert (nlook >= 1);
%! assert (cond1 >= cond2);

%!test
%! cg = [9 1 -0.5 0.25 0.5 -0.125];
%! rg = [0 2 0.5 -0.25 0.125 0.25];
%! bs = (1:6)';
%! % The diagonal is r(1); toeplitz itself would take c(1).
%! s = warning ("off", "velkard:diagonalConflict");
%! unwind_protect
%!   [x, ~, ~, nlook] = velkard (cg, rg, bs);
%!   x200 = velkard (cg, rg, bs, 200);
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%! assert (x, toeplitz ([rg(1), cg(2:end)], rg) \ bs, 1e-12 * norm (x));
%! assert (nlook >= 1);
%! assert (x200, x, 1e-12 * norm (x));

%!error id=velkard:dsytepFailed velkard ([0 1 0.5 0.25], [1 2 3 4], 1)

%!test
%! % Row vectors are accepted; the result is a column.
%! x = velkard (t.', b.', 1);
%! assert (x, toeplitz (t) \ b, 1e-12 * norm (x));

%!test
%! % pmax is truncated toward zero, and a complex pmax gives its real part.
%! assert (velkard (t, b, 1.9), velkard (t, b, 1));
%! assert (velkard (t, b, complex (1, 5)), velkard (t, b, 1));

%!test
%! % Inputs after pmax are not read, and velkard:ignoredInput says so.
%! s = warning ("off", "velkard:ignoredInput");
%! unwind_protect
%!   assert (velkard (t, b, 1, 7), velkard (t, b, 1));
%!   assert (velkard (2, 2, 5, 10), 1);
%!   assert (velkard (c, [5 2 1 0 -1], b, 2, 7, 8), velkard (c, [5 2 1 0 -1], b, 2));
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%!warning <Input 4 is not read: the call was read as the symmetric form \(t, b, pmax\), with pmax = 5 from input 3> velkard (2, 2, 5, 10);
%!warning <Inputs 5 to 6 are not read: the call was read as the general form \(c, r, b, pmax\), with pmax = 2 from input 4\.> velkard ([4 1], [4 2], [1 1], 2.5, 7, 8);

%!test
%! % n = 1 with three scalars is the symmetric form: the third is pmax.
%! assert (velkard (4, 2, 1), 0.5);

%!error <At least two inputs required> velkard (1)
%!error id=velkard:need2Inputs velkard ([1 2])
%!error id=velkard:tooManyInputs [a, b2, c2, d, e] = velkard ([1 2], [1 2])
%!error id=velkard:sizesDoNotMatch velkard ([1 2 3], [1 2])
%!error id=velkard:sizesDoNotMatch velkard ([1 2 3], [1 2 3], [1 2])
%!error id=velkard:sizesDoNotMatch velkard ([1 2 3], [1 2 3], [1 2], 1)
%!error id=velkard:sizesDoNotMatch velkard (zeros (1, 0), 1, 1)
%!error id=velkard:sizesDoNotMatch velkard ([2 1], [1 1], [1 1], [])
%!error id=velkard:complexInput velkard ([2 1i], [1 1], 1)
%!error id=velkard:complexInput velkard ([2 1], [1 1], [1 1i])
%!error id=velkard:inputNotDouble velkard (single ([2 1]), [1 1], 1)
%!error id=velkard:inputNotDouble velkard (sparse ([2 1]), [1 1], 1)
%!error id=velkard:inputNotDouble velkard ({2, 1}, [1 1], 1)
%!error id=velkard:inputNotDouble velkard ([2 1], [1 1], int8 (1))
%!error id=velkard:inputNotDouble velkard ('ab', [1 1], 1)
%!error id=velkard:inputNotDouble velkard ([true false], [1 1], 1)
%!error id=velkard:pmaxTooLarge velkard ([2 1], [1 1], 201)
%!error id=velkard:pmaxTooLarge velkard ([2 1], [1 1], Inf)
%!error id=velkard:pmaxNotANumber velkard ([2 1], [1 1], NaN)
%!error id=velkard:dsytepFailed velkard ([2 1], [1 1], 0)
%!error id=velkard:dsytepFailed velkard ([2 1], [1 1], -Inf)
%!error id=velkard:dsytepFailed velkard ([], [])
%!error id=velkard:dsytepFailed velkard ([1 1], [1 2], 1)
%!error id=velkard:dgetepFailed velkard ([1 1], [1 1], [1 2], 1)
%!error id=velkard:dgetepFailed velkard ([2 1], [2 1], [1 1], 0.5)

%!warning <singular to working precision> velkard ([1 2 1], [1 2 3]);
%!warning id=velkard:nearlySingular velkard ([1 1], [1 1], 200);
%!warning id=velkard:nearlySingular velkard ([1e-17 1], [1 1], 1);
%!warning id=velkard:matrixInput velkard ([4 1 0.5], [1 2; 3 4; 5 6]);
%!warning id=velkard:matrixInput velkard (magic (3), [1 2 3]);
%!warning id=velkard:diagonalConflict velkard ([7 3 1], [5 1 -2], [1 2 3]);

%!test
%! % Each warning is off by its identifier, and the outputs stay bit for bit
%! % those of the warned call.
%! cases = {"velkard:nearlySingular", {[1 2 1], [1 2 3]};
%!          "velkard:nearlySingular", {[1e-17 1], [1 1], 1};
%!          "velkard:matrixInput", {[4 1 0.5], [1 2; 3 4; 5 6]};
%!          "velkard:diagonalConflict", {[7 3 1], [5 1 -2], [1 2 3]}};
%! for k = 1:rows (cases)
%!   [id, in] = cases{k, :};
%!   lastwarn ("");
%!   evalc ("[x1, a1, b1, n1] = velkard (in{:});");
%!   [~, got] = lastwarn ();
%!   assert (got, id);
%!   s = warning ("off", id);
%!   unwind_protect
%!     lastwarn ("");
%!     [x2, a2, b2, n2] = velkard (in{:});
%!     assert (lastwarn (), "");
%!   unwind_protect_cleanup
%!     warning (s);
%!   end_unwind_protect
%!   assert (typecast ([x1; a1; b1; n1], "uint64"), typecast ([x2; a2; b2; n2], "uint64"));
%! end

%!test
%! % No warning for a well-conditioned system given as vectors, nor for
%! % non-finite inputs, whose non-finite x is no news.
%! lastwarn ("");
%! velkard ([4 1 0.5], [1 2 3]);
%! velkard ([5 3 1], [5 1 -2], [1 2 3]);
%! velkard ([NaN 1 0.5], [1 2 3]);
%! assert (lastwarn (), "");

%!test
%! % The examples of the help, as written there.
%! t = [4 1 0.5];  b = [4; -1; 7.5];
%! assert (velkard (t, b), [1; -1; 2], 1e-15);
%! assert (velkard (t, b, 1), [1; -1; 2], 1e-15);
%! c = [4 2 1];  r = [4 -1 0.5];  b = [6; -4; 7];
%! assert (velkard (c, r, b), [1; -1; 2], 1e-15);
%! [x, cond1, cond2, nlook] = velkard (c, r, b, 2);
%! assert (x, [1; -1; 2], 1e-15);
%! assert ([cond1, cond2, nlook], [1.75, 14/9, 0], 1e-14);

%!test
%! % A zero diagonal: one block step, where the classical recursion fails.
%! t = [0 1 0.5];  b = [3.5; 4; 2.5];
%! [x, cond1, cond2, nlook] = velkard (t, b);
%! assert (x, [1; 2; 3], 1e-15);
%! assert ([cond1, cond2, nlook], [1.5, 1.5, 1], 1e-14);
%!error id=velkard:dsytepFailed velkard ([0 1 0.5], [3.5; 4; 2.5], 1)

%!test
%! % A run of three singular leading blocks: the default passes it.
%! t = [0 0 1 0.5 0.25 0.125];
%! assert (velkard (t, toeplitz (t) * (1:6)'), (1:6)');
%!error id=velkard:dsytepFailed velkard ([0 0 1 0.5 0.25 0.125], ones (6, 1), 3)
%!error id=velkard:dsytepFailed velkard ([0 0 1 0.5 0.25 0.125], ones (6, 1), 2)

%!test
%! % The caveats of the help: a tiny diagonal costs the classical recursion
%! % everything, which the check mends, and cond1 and cond2 do not see
%! % cond(T) of a tridiagonal T.
%! s = warning ("off", "velkard:nearlySingular");
%! unwind_protect
%!   [x, cond1] = velkard ([1e-17 1], [1 1], 1);
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%! assert (x, [1; 1], 1e-15);
%! assert (cond1, 1e17, 1e3);
%! assert (velkard ([1e-17 1], [1 1]), [1; 1], 1e-15);
%! t = [2 -1 zeros(1, 2998)];
%! [x, cond1, cond2] = velkard (t, ones (3000, 1));
%! assert (round ([cond1, cond2] * 10) / 10, [3, 3]);
%! assert (round (1e-5 / rcond (toeplitz (t))) / 10, 4.5);
%! % Its error, against the exact solution i (n + 1 - i) / 2: 3.3e-11 with
%! % every BLAS the package takes here; far above eps * cond1, and within
%! % what cond (T) = 4.5e6 allows.
%! i = (1:3000)';
%! xe = i .* (3001 - i) / 2;
%! err = norm (x - xe) / norm (xe);
%! assert (err > 1e-12 && err < 1e-10);
%! % A banded T with a zero diagonal: cond1 = 2e3 to 1e5, depending on
%! % the BLAS, small beside the error of the recursion, which the check
%! % mends.
%! t = [0 1 1 1 zeros(1, 996)];
%! [x, cond1] = velkard (t, toeplitz (t) * ones (1000, 1));
%! assert (cond1 > 1e3 && cond1 < 1e6);
%! assert (x, ones (1000, 1), 1e-12);

%!test
%! % The warnings' examples solve as the help says.
%! s = warning ("off", "all");
%! unwind_protect
%!   x1 = velkard ([4 1 0.5], [4 -1 7.5; 1 1 1]');
%!   x2 = velkard ([7 2 1], [4 -1 0.5], [6 -4 7]);
%!   x3 = velkard ([1 2 1], [1 2 3]);
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%! assert ([x1, x2], [1 1; -1 -1; 2 2], 1e-15);
%! assert (x3, [-Inf; NaN; Inf]);
%!warning id=velkard:matrixInput velkard ([4 1 0.5], [4 -1 7.5; 1 1 1]');
%!warning id=velkard:diagonalConflict velkard ([7 2 1], [4 -1 0.5], [6 -4 7]);

%!test
%! % A banded T with a zero diagonal on which the look-ahead goes wrong
%! % without a sign in cond1: the check sends it to the fallback.
%! t = [0 -1 -2 -1 zeros(1, 75)];
%! T = toeplitz (t);
%! x = velkard (t, T * ones (79, 1));
%! assert (x, ones (79, 1), 1e-10);
%! r = [0 1 2 1 zeros(1, 196)];
%! x = velkard (-r, r, toeplitz (-r, r) * ones (200, 1));
%! assert (x, ones (200, 1), 1e-10);

%!test
%! % Data far from 1 in scale are solved as well as at scale 1, and a scale
%! % by powers of two comes back in x to the bit.
%! t = [0 -1 -2 -1 zeros(1, 75)];
%! b = toeplitz (t) * (1:79)';
%! x = velkard (t, b);
%! assert (velkard (t * 2^600, b * 2^-300), x * 2^-900);
%! assert (velkard (t * 1e-160, b), x * 1e160, 1e-10 * norm (x) * 1e160);

%!error id=velkard:sizesDoNotMatch velkard (zeros (1, 0), 1)
%!error id=velkard:sizesDoNotMatch velkard (struct ("a", 1), [1 2])
%!error id=velkard:inputNotDouble velkard (single ([2 1]), [1 1])
%!error id=velkard:inputNotDouble velkard (struct ("a", {2, 1}), [1 1])
%!error id=velkard:complexInput velkard ([2 1i], [1 1])
%!error id=velkard:dsytepFailed velkard ([2 1], [1 1], 0.5)
