% Solves a small symmetric and a small general Toeplitz system with velkard
% and prints x, the two condition estimates, the number of look-ahead steps
% and the relative residual computed here from toeplitz (...).
pmax = 10;

t = [4; 1; 0.5; 0.25; 0.125; 0.0625];
b = (1:6)';
[x, cond1, cond2, nlook] = velkard (t, b, pmax);
printf ("symmetric: x = [%s]\n", sprintf (" %.15g", x));
printf ("  cond1 = %g  cond2 = %g  nlook = %d  residual = %.3g\n", ...
        cond1, cond2, nlook, norm (toeplitz (t) * x - b) / norm (b));

c = [5; 3; 1; -1; 0.25; 2];
r = [5; 1; -2; 0.5; 0; 1];
[x, cond1, cond2, nlook] = velkard (c, r, b, pmax);
printf ("general:   x = [%s]\n", sprintf (" %.15g", x));
printf ("  cond1 = %g  cond2 = %g  nlook = %d  residual = %.3g\n", ...
        cond1, cond2, nlook, norm (toeplitz (c, r) * x - b) / norm (b));
