%VELKARD Solve a real Toeplitz system T*x = b with look-ahead.
%
%   x = velkard(t, b)             symmetric T = toeplitz(t), pmax = 10
%   x = velkard(t, b, pmax)       symmetric T, block steps of size <= pmax
%   x = velkard(c, r, b)          general T = toeplitz(c, r), pmax = 10
%   x = velkard(c, r, b, pmax)    general T, block steps of size <= pmax
%   [x, cond1, cond2, nlook] = velkard(...)
%
%   t is the first column (and first row) of a symmetric T; c and r are the
%   first column and the first row of a general T, whose diagonal is r(1)
%   (c(1) enters only the norm of the condition estimates). b is the
%   right-hand side. Row and column vectors are both accepted; all vectors
%   must have the same length n. With n = 1, a call with three scalars is the
%   symmetric form velkard(t, b, pmax).
%
%   The solver is a Levinson-type recursion in O(n^2) operations. Each step
%   estimates the smallest singular value of the block it pivots on; when a
%   1-by-1 step looks ill-conditioned, it takes a block step of size 2 to
%   pmax instead. pmax = 1 runs the classical recursion without look-ahead;
%   pmax = 2 looks ahead by at most one unknown. pmax is truncated toward
%   zero (2.9 gives 2) and must lie between 1 and 200; the default is 10.
%
%   Outputs:
%     x      the solution, an n-by-1 column vector
%     cond1  ||T|| / (smallest step estimate): a condition estimate that
%            sees every leading block the recursion pivoted on
%     cond2  ||T|| / (estimate of the last step): a condition estimate of T
%            itself
%     nlook  the number of look-ahead steps (block steps of size 2 or more)
%   ||T|| is norm(t, 1) for a symmetric T and max(norm(r, 1), norm(c, 1))
%   for a general T. A large cond1 with a moderate cond2 means that some
%   leading block was ill-conditioned, which the look-ahead is there for.
%
%   Errors (identifier: when):
%     velkard:need2Inputs      fewer than two inputs
%     velkard:tooManyInputs    more than four outputs requested
%     velkard:sizesDoNotMatch  input lengths differ, a third input's length
%                              is neither 1 nor n, or an input (such as a
%                              1-by-0 array or an empty pmax) holds fewer
%                              elements than its length
%     velkard:inputNotDouble   an input is not a full double array (sparse,
%                              single, integer, logical, char, cell, struct)
%     velkard:complexInput     t, c, r or b is complex (a complex pmax is
%                              accepted and its real part used)
%     velkard:pmaxTooLarge     pmax is greater than 200 after truncation
%     velkard:pmaxNotANumber   pmax is NaN
%     velkard:tooLarge         n is too large for the workspace to be sized
%     velkard:dsytepFailed     the symmetric solver failed: n = 0, pmax < 1,
%                              or an exactly singular block was met
%     velkard:dgetepFailed     the same for the general solver
%
%   See also TOEPLITZ, MLDIVIDE.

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
%! [x, ~, ~, nlook] = velkard (cg, rg, bs);
%! % The diagonal is r(1); toeplitz itself would take c(1).
%! assert (x, toeplitz ([rg(1), cg(2:end)], rg) \ bs, 1e-12 * norm (x));
%! assert (nlook >= 1);
%! assert (velkard (cg, rg, bs, 200), x, 1e-12 * norm (x));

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
%! % Inputs beyond those the form reads are ignored.
%! assert (velkard (t, b, 1, 7), velkard (t, b, 1));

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
