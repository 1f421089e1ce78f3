% Solves the systems of examples/solve.c in GNU Octave through velkard.mex
% and prints x, the two condition estimates, the number of look-ahead steps
% and the relative residual norm (T*x - b) / norm (b), computed here from
% toeplitz (...). The system with a zero diagonal is solved by the classical
% recursion (pmax = 1), which stops at the singular leading 1-by-1 block,
% by the default pmax = 10 and by Octave's backslash on the dense matrix;
% then the same kind of system of order 2000, timed.
1;

function x = report (name, T, b, varargin)
  [x, cond1, cond2, nlook] = velkard (varargin{:});
  printf ("%s:\n  x = [%s ]\n", name, sprintf (" %.15g", x));
  printf ("  cond1 = %.6g  cond2 = %.6g  nlook = %d  residual = %.3g\n", ...
          cond1, cond2, nlook, norm (T * x - b) / norm (b));
endfunction

b = (1:6)';

t = [4; 1; 0.5; 0.25; 0.125; 0.0625];
report ("symmetric T, t = (4, 1, 0.5, ...)", toeplitz (t), b, t, b);

c = [5; 3; 1; -1; 0.25; 2];
r = [5; 1; -2; 0.5; 0; 1];
report ("general T", toeplitz (c, r), b, c, r, b);

t0 = [0; 1; 0.5; 0.25; 0.125; 0.0625];
T0 = toeplitz (t0);
printf ("symmetric T with t(1) = 0, cond (T) = %.3g:\n", cond (T0));
try
  velkard (t0, b, 1);
  printf ("  velkard, pmax = 1 (classical recursion): solved\n");
catch err
  printf ("  velkard, pmax = 1 (classical recursion): %s: %s\n", ...
          err.identifier, err.message);
end_try_catch
x = report ("  velkard, default pmax = 10", T0, b, t0, b);
xb = T0 \ b;
printf ("  Octave's backslash on toeplitz (t):\n  x = [%s ]\n", ...
        sprintf (" %.15g", xb));
printf ("  residual = %.3g; norm (x - backslash) / norm (x) = %.3g\n", ...
        norm (T0 * xb - b) / norm (b), norm (x - xb) / norm (x));

n = 2000;
k = (2:n-1)';
t0 = [0; 1; 0.3 * sin(k) ./ k.^2];
b = cos ((1:n)');
T0 = toeplitz (t0);
printf ("order %d, t = (0, 1, 0.3 sin(k)/k^2, ...), cond (T) = %.3g:\n", n, cond (T0));
try
  velkard (t0, b, 1);
catch err
  printf ("  velkard, pmax = 1: %s\n", err.identifier);
end_try_catch
tic; [x, cond1, cond2, nlook] = velkard (t0, b); tv = toc;
tic; xb = T0 \ b; tb = toc;
printf ("  velkard:   %.3f s, cond1 = %.3g  cond2 = %.3g  nlook = %d  residual = %.3g\n", ...
        tv, cond1, cond2, nlook, norm (T0 * x - b) / norm (b));
printf ("  backslash: %.3f s, residual = %.3g; norm (x - backslash) / norm (x) = %.3g\n", ...
        tb, norm (T0 * xb - b) / norm (b), norm (x - xb) / norm (x));
