%VELKARD_REFINE Solve a real Toeplitz system T*x = b, refined to full accuracy.
%
%   x = velkard_refine(t, b)             symmetric T = toeplitz(t), pmax = 10
%   x = velkard_refine(t, b, pmax)       symmetric T, block steps of size <= pmax
%   x = velkard_refine(c, r, b)          general T, first column c, first row r
%   x = velkard_refine(c, r, b, pmax)    general T, block steps of size <= pmax
%   [x, cond1, cond2, nlook, berr, iter] = velkard_refine(...)
%
%   velkard_refine solves T*x = b as velkard does, with its check and
%   fallback (help velkard), then refines x: it forms the residual
%   r = b - T*x in doubled precision, without forming T, solves T*d = r
%   with the same recursion and pmax and takes x + d. It stops when the
%   componentwise backward error berr of x is at most 2^-53, when a step
%   fails to halve it, or after 5 steps, and returns the iterate with the
%   smallest berr: never an x of larger berr than velkard's. Where velkard's
%   x came from the fallback (which velkard itself refines while each step
%   gains tenfold), or where refinement with the recursion ends with berr
%   above 4*eps, it refines the same way with corrections from the
%   fallback (5 steps more at most).
%
%   Use it where every digit counts, or where velkard's answer after a
%   look-ahead step is not accurate enough: in the accuracy report of the
%   source tree (bench/results/accuracy.md, written by scripts/bench.sh)
%   velkard's forward errors reach 1e-12 to 1e-11 at n = 1000 on systems
%   with singular leading blocks, where dense LU's are 1e-14 to 1e-13. Each
%   step costs one more solve, O(n^2), and from n = 512 on a residual in
%   O(n log n) (the first from an exact product, the next ones updated from
%   it), and one step almost always suffices: a refined solve takes 2.2 to
%   2.6 times the time of one solve at n = 10^4 and 2*10^4
%   (bench/results/refine.md and performance.md give the benchmark's
%   figures and its machine).
%
%   Examples (each runs as written; the tests of this file run them):
%
%     t = [0 1 0.25*(-0.5).^(2:39)];        % t(1) = 0: T(1,1) is singular
%     x0 = (1:40)';  b = toeplitz(t) * x0;  % b exact: dyadic entries
%     norm(velkard(t, b) - x0) / norm(x0)          % 2e-14 to 7e-14 (*)
%     norm(toeplitz(t) \ b - x0) / norm(x0)        % 1.9e-14 (*)
%     [x, cond1, cond2, nlook, berr, iter] = velkard_refine(t, b);
%     norm(x - x0) / norm(x0)                      % 0: x = x0 exactly
%                                   % berr = 0, iter = 1, nlook = 4
%
%     c = [0 0.75 -0.25*0.5.^(2:31)];  r = [0 1 0.5.^(2:31)];
%     x0 = (1:32)';  b = toeplitz(c, r) * x0;
%     norm(velkard(c, r, b) - x0) / norm(x0)       % 5e-16 to 2e-15 (*)
%     [x, ~, ~, ~, berr, iter] = velkard_refine(c, r, b);
%                                   % x = velkard's, iter = 0: velkard's
%                                   % check has refined the recursion's x
%                                   % already, to berr below 2^-53
%
%   (*) Figures that depend on the BLAS and LAPACK: the ranges are those
%   of the BLAS choices of the Octave package on one x86-64 machine, and
%   the tests of this file accept a margin around them.
%
%   n = 1 and n = 2, with the classical recursion (pmax = 1):
%
%     velkard_refine(4, 2, 1)               % 0.5 (three scalars: symmetric)
%     [x, cond1, ~, ~, berr] = velkard_refine([1e-17 1], [1 1], 1)
%                                   % x = [1; 1], cond1 = 1e17, berr = 5e-18
%   There T = [1e-17 1; 1 1e-17] is well conditioned, but the recursion
%   divides by 1e-17 and returns [0; 1]; velkard's check refines it to
%   [1; 1] and warns on cond1; velkard_refine returns the same x without a
%   warning, as berr is small.
%
%   Inputs, call forms, pmax and the rules for matrices, extra inputs and
%   NaN/Inf are exactly velkard's (help velkard), and so are the checks,
%   the choice of form and the errors.
%
%   Outputs
%     x      the refined solution, an n-by-1 column
%     cond1, cond2, nlook
%            those of the first solve, bit for bit what velkard returns
%     berr   the componentwise backward error of x,
%              max over i of |b - T*x|(i) / (|T|*|x| + |b|)(i),
%            a row with 0/0 counting as 0 (as LAPACK's refinement defines
%            it): x is the exact solution of a system whose entries of T
%            and b differ from the given ones by at most berr relatively.
%            berr is Inf when velkard's x is not finite (T singular), and
%            NaN when the residual cannot be formed (a NaN or Inf in the
%            data that did not reach x, or an overflow); x is then
%            velkard's x.
%     iter   the number of refinement steps taken, 0 to 10; 0 when
%            velkard's x already has berr <= 2^-53 or cannot be refined.
%   A small berr makes x as good as the data allow, not accurate: the
%   forward error can be as large as berr times the condition number of T.
%
%   Warnings, raised after a successful solve and leaving the outputs as
%   they are; warning('off', id) turns one off. velkard's, with
%   velkard:nearlySingular judged on the refined x:
%     velkard:nearlySingular    every value read is finite, and x is not,
%                               or cond1 is Inf, NaN or at least 1/eps and
%                               berr is not at most 4*eps (which the
%                               message gives):
%                                 velkard_refine([1 2 1], [1 2 3])  % T
%                                          % singular, x = [-Inf; NaN; Inf]
%                                 velkard_refine([1 1], [1 1], 200)
%                               A refined x with berr <= 4*eps is not
%                               warned about, whatever cond1: neither the
%                               n = 2 example above nor the prolate
%                               matrix, t = [0.5, sin(pi*k/2) ./ (pi*k)]
%                               with k = 1:n-1, numerically singular. At
%                               n = 24 (cond(T) = 6.4e16), velkard_refine(t,
%                               toeplitz(t) * ones(24, 1)) has berr 8e-17
%                               to 1.5e-16 (*) with norm(x - 1) /
%                               norm(ones(24, 1)) = 200 to 230 (*)
%                               (backslash: 0.3 to 7 (*), with a warning); at
%                               n = 1000 (cond1 5e24 to 3e26 (*)),
%                               velkard_refine(t, ones(1000, 1)) ends with
%                               berr near 4*eps (3 to 6 eps (*)), and
%                               warns where it is above. A small berr does
%                               not tell an ill-conditioned T; where that
%                               matters, look at rcond(toeplitz(...)).
%     velkard:refinementStalled every value read is finite, and so is x,
%                               cond1 is below 1/eps and berr is above
%                               4*eps after refinement with the recursion
%                               and with the fallback, although the
%                               estimate saw no ill-conditioning. The
%                               systems that did this before velkard's
%                               check, such as t = [0 1 1 1 zeros(1, 996)]
%                               with b = toeplitz(t) * ones(1000, 1)
%                               (cond1 2e3 to 1e5 (*)), now come back
%                               from velkard's fallback, refined to
%                               berr <= 2^-53.
%     velkard:ignoredInput      inputs after pmax were given, and not read
%     velkard:matrixInput       an input read as a vector is a matrix
%     velkard:diagonalConflict  general form, c(1) ~= r(1)
%
%   Errors: velkard's identifiers and messages (help velkard), raised by
%   the same inputs; [a, b, c, d, e, f, g] = velkard_refine([1 2], [1 2])
%   (seven outputs) gives velkard:tooManyInputs. The refined solve fails
%   exactly where velkard's solve fails, so velkard:dsytepFailed and
%   velkard:dgetepFailed keep their meaning: velkard_refine([1 1], [1 2], 1).
%
%   See also: velkard, toeplitz, mldivide.

%!shared t40, x40, b40, c32, r32, x32, b32
%! t40 = [0 1 0.25*(-0.5).^(2:39)];
%! x40 = (1:40)';
%! b40 = toeplitz (t40) * x40;
%! c32 = [0 0.75 -0.25*0.5.^(2:31)];
%! r32 = [0 1 0.5.^(2:31)];
%! x32 = (1:32)';
%! b32 = toeplitz (c32, r32) * x32;

%!function assert_within (value, lo, hi)
%!  % A figure of the help that depends on the BLAS: the help states the
%!  % range measured with the package's BLAS choices, the tests [lo, hi].
%!  if (! (value >= lo && value <= hi))
%!    error ("%g lies outside [%g, %g]", value, lo, hi);
%!  end
%!endfunction

%!test
%! % The examples of the help, with its figures: refinement gains the digits
%! % that velkard loses after its look-ahead steps, here all of them.
%! [x, cond1, cond2, nlook, berr, iter] = velkard_refine (t40, b40);
%! assert_within (norm (velkard (t40, b40) - x40) / norm (x40), 1e-14, 2e-13);
%! assert_within (norm (toeplitz (t40) \ b40 - x40) / norm (x40), 5e-15, 6e-14);
%! assert (x, x40);
%! assert ([berr, iter, nlook], [0, 1, 4]);
%! [x, ~, ~, ~, berr, iter] = velkard_refine (c32, r32, b32);
%! x1 = velkard (c32, r32, b32);
%! assert_within (norm (x1 - x32) / norm (x32), 1e-16, 4e-15);
%! assert (berr <= 2^-53);
%! assert (iter, 0);
%! assert (x, x1);

%!test
%! % cond1, cond2 and nlook are those of the first solve, velkard's; berr = 0
%! % where x is the exact solution x40 itself.
%! [x, cond1, cond2, nlook, berr] = velkard_refine (t40, b40, 3);
%! [~, a1, a2, n1] = velkard (t40, b40, 3);
%! assert (typecast ([cond1; cond2; nlook], "uint64"), typecast ([a1; a2; n1], "uint64"));
%! assert (berr == 0, isequal (x, x40));

%!test
%! % n = 1 and n = 2, as in the help.
%! [x, ~, ~, ~, berr, iter] = velkard_refine (4, 2, 1);
%! assert ([x, berr, iter], [0.5, 0, 0]);
%! lastwarn ("");
%! [x, cond1, ~, ~, berr, iter] = velkard_refine ([1e-17 1], [1 1], 1);
%! assert (lastwarn (), "");
%! assert (x, [1; 1], eps);
%! assert (cond1, 1e17, 1e3);
%! assert (berr, 5e-18, 1e-30);
%! assert (iter, 0);
%! s = warning ("off", "velkard:nearlySingular");
%! unwind_protect
%!   assert (velkard ([1e-17 1], [1 1], 1), [1; 1], eps);
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%!warning id=velkard:nearlySingular velkard ([1e-17 1], [1 1], 1);

%!test
%! % A system that cannot be refined: T singular, x returned as velkard's.
%! s = warning ("off", "velkard:nearlySingular");
%! unwind_protect
%!   [x, ~, ~, ~, berr, iter] = velkard_refine ([1 2 1], [1 2 3]);
%! unwind_protect_cleanup
%!   warning (s);
%! end_unwind_protect
%! assert (x, [-Inf; NaN; Inf]);
%! assert ([berr, iter], [Inf, 0]);

%!test
%! % Every call form, rows or columns, every pmax: b = T*x0 is exact (few
%! % bits), and the refined x is x0 within a rounding.
%! t = [4 1 0.5 0.25 0.125];  c = [5 3 1 -1 0.25];  r = [5 1 -2 0.5 1];
%! x0 = [1; -2; 3; 0.5; -1];
%! bs = toeplitz (t) * x0;  bg = toeplitz (c, r) * x0;
%! for p = {{}, {1}, {2}, {200}}
%!   pmax = p{1};
%!   x = velkard_refine (t, bs, pmax{:});
%!   assert (x, x0, eps * norm (x0, Inf));
%!   x = velkard_refine (c', r', bg', pmax{:});
%!   assert (size (x), [5, 1]);
%!   assert (x, x0, eps * norm (x0, Inf));
%! end

%!test
%! % Any number of outputs up to six, the leading ones the same in each.
%! [x, a, b, c, d, e] = velkard_refine (t40, b40);
%! assert (velkard_refine (t40, b40), x);
%! [x2, a2, b2, c2, d2] = velkard_refine (t40, b40);
%! assert ({x2, a2, b2, c2, d2}, {x, a, b, c, d});

%!error id=velkard:tooManyInputs [a, b, c, d, e, f, g] = velkard_refine ([1 2], [1 2])
%!error <Too many output arguments> [a, b, c, d, e, f, g] = velkard_refine ([1 2], [1 2])
%!error id=velkard:need2Inputs velkard_refine (1)
%!error id=velkard:sizesDoNotMatch velkard_refine ([1 2 3], [1 2])
%!error id=velkard:complexInput velkard_refine ([2 1i], [1 1])
%!error id=velkard:inputNotDouble velkard_refine (single ([2 1]), [1 1])
%!error id=velkard:pmaxTooLarge velkard_refine ([2 1], [1 1], 201)
%!error id=velkard:pmaxNotANumber velkard_refine ([2 1], [1 1], NaN)
%!error id=velkard:dsytepFailed velkard_refine ([1 1], [1 2], 1)
%!error id=velkard:dgetepFailed velkard_refine ([1 1], [1 1], [1 2], 1)
%!error <subroutine dsytep failed> velkard_refine ([], [])

%!test
%! % The errors are velkard's, identifier and message, for the same inputs.
%! calls = {{1}, {[1 2 3], [1 2]}, {[1 2 3], [1 2 3], [1 2]}, {zeros(1, 0), 1}, ...
%!          {struct("a", 1), [1 2]}, {[2 1i], [1 1]}, {[2 1], [1 1], [1 1i]}, ...
%!          {sparse([2 1]), [1 1], 1}, {[2 1], [1 1], int8(1)}, ...
%!          {[2 1], [1 1], 201}, {[2 1], [1 1], Inf}, {[2 1], [1 1], NaN}, ...
%!          {[2 1], [1 1], 0.5}, {[], []}, {[0 1 0.5], [3.5 4 2.5], 1}, ...
%!          {[1 1], [1 1], [1 2], 1}, {[2 1], [2 1], [1 1], -Inf}};
%! for k = 1:numel (calls)
%!   got = want = "";
%!   try
%!     velkard (calls{k}{:});
%!   catch err
%!     want = [err.identifier " " strrep(err.message, "velkard: ", "")];
%!   end
%!   try
%!     velkard_refine (calls{k}{:});
%!   catch err
%!     got = [err.identifier " " strrep(err.message, "velkard_refine: ", "")];
%!   end
%!   assert (got, want);
%!   assert (! isempty (got));
%! end

%!warning <singular to working precision> velkard_refine ([1 2 1], [1 2 3]);
%!warning id=velkard:nearlySingular velkard_refine ([1 1], [1 1], 200);
%!warning id=velkard:matrixInput velkard_refine ([4 1 0.5], [1 2; 3 4; 5 6]);
%!warning id=velkard:ignoredInput velkard_refine (2, 2, 5, 10);
%!warning id=velkard:diagonalConflict velkard_refine ([7 3 1], [5 1 -2], [1 2 3]);

%!test
%! % A well-conditioned system on which the look-ahead goes wrong although
%! % cond1 is small: the checked solve mends it, and nothing is warned.
%! t = [0 1 1 1 zeros(1, 996)];
%! lastwarn ("");
%! evalc ("[x, cond1, ~, ~, berr] = velkard_refine (t, toeplitz (t) * ones (1000, 1));");
%! [~, id] = lastwarn ();
%! assert (id, "");
%! assert_within (cond1, 1e3, 1e6);
%! assert (berr <= 2^-53);
%! assert (norm (x - 1, Inf) < 1e-12);

%!test
%! % The prolate matrix of the help: numerically singular, refined by the
%! % fallback to a finite x whose berr lies near 4*eps, on one side or the
%! % other depending on the BLAS; warned about, with both figures, exactly
%! % when it is above.
%! k = 1:999;
%! t = [0.5, sin(pi*k/2) ./ (pi*k)];
%! lastwarn ("");
%! evalc ("[x, cond1, ~, ~, berr, iter] = velkard_refine (t, ones (1000, 1));");
%! [msg, id] = lastwarn ();
%! if (berr > 4 * eps)
%!   assert (id, "velkard:nearlySingular");
%!   assert (! isempty (strfind (msg, "close to singular")));
%!   assert (! isempty (strfind (msg, "berr = ")));
%! else
%!   assert (id, "");
%! end
%! assert (all (isfinite (x)));
%! assert_within (cond1, 1e23, 1e28);
%! assert_within (berr / eps, 2, 8);
%! assert (iter <= 10);

%!test
%! % The prolate matrix of order 24: numerically singular, a refined x of
%! % small berr far from ones (24, 1), and no warning; backslash warns.
%! k = 1:23;
%! t = [0.5, sin(pi*k/2) ./ (pi*k)];
%! T = toeplitz (t);
%! assert_within (cond (T), 1e16, 1e18);
%! lastwarn ("");
%! [x, ~, ~, ~, berr] = velkard_refine (t, T * ones (24, 1));
%! assert (lastwarn (), "");
%! assert_within (berr, 4e-17, 4 * eps);
%! assert_within (norm (x - 1) / norm (ones (24, 1)), 50, 1000);
%! lastwarn ("");
%! evalc ("xb = T \\ (T * ones (24, 1));");
%! [~, id] = lastwarn ();
%! assert (! isempty (id));
%! assert_within (norm (xb - 1) / norm (ones (24, 1)), 0.1, 20);

%!test
%! % With its identifier off, each warning goes silent, and all six outputs
%! % keep their bits.
%! calls = {{[1 2 1], [1 2 3]}, "velkard:nearlySingular";
%!          {[1 1], [1 1], 200}, "velkard:nearlySingular";
%!          {[4 1 0.5], [1 2; 3 4; 5 6]}, "velkard:matrixInput";
%!          {[7 3 1], [5 1 -2], [1 2 3]}, "velkard:diagonalConflict"};
%! state = warning ();
%! unwind_protect
%!   for k = 1:rows (calls)
%!     warning ("on", calls{k, 2});
%!     lastwarn ("");
%!     loud = cell (1, 6);
%!     evalc ("[loud{:}] = velkard_refine (calls{k, 1}{:});");
%!     [~, id] = lastwarn ();
%!     warning ("off", calls{k, 2});
%!     lastwarn ("");
%!     quiet = cell (1, 6);
%!     [quiet{:}] = velkard_refine (calls{k, 1}{:});
%!     assert ({id, lastwarn()}, {calls{k, 2}, ""});
%!     assert (typecast (vertcat (loud{:}), "uint64"),
%!             typecast (vertcat (quiet{:}), "uint64"));
%!   end
%! unwind_protect_cleanup
%!   warning (state);
%! end_unwind_protect

%!test
%! % No warning for well-conditioned systems, also where the refined x is
%! % good and cond1 is not (the n = 2 example), for data whose norm would
%! % overflow but for the scaling, nor for non-finite inputs.
%! lastwarn ("");
%! velkard_refine ([4 1 0.5], [1 2 3]);
%! velkard_refine ([5 3 1], [5 1 -2], [1 2 3]);
%! velkard_refine ([1e-17 1], [1 1], 1);
%! velkard_refine ([1e-17 1], [1e-17 1], [1 1], 1);
%! [x, cond1] = velkard_refine ([1e308 -0.9e308], [1e307 1e307]);
%! velkard_refine ([NaN 1 0.5], [1 2 3]);
%! assert (lastwarn (), "");
%! assert ([x; cond1], [1; 1; 10], 1e-15);
