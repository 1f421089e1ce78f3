% Run in a fresh Octave session after pkg load velkard, with prefix set to
% the folder that holds the throw-away package installation. Checks that the
% installed package answers the way a user meets it: the MEX file comes from
% the installation, help velkard shows the help with its errors and
% warnings, velkard solves, the %!
% tests shipped in velkard.m pass, velkard_refine does the same with its
% own help and tests, and the condition estimates of the
% classical recursion match an independent evaluation on a case where a
% wrong idamax (the BLAS routine whose result is an integer) would change
% them.
%
% Tolerance 1e-10 relative: T below has condition number about 14 and its
% leading blocks cost the recursion at most a factor of about 730, so a
% correct run agrees with the oracle to about 1e-13; a wrong index in
% idamax changes cond1 and cond2 by more than a factor of 2.

where = which ('velkard');
assert (strncmp (where, prefix, numel (prefix)), ...
        'velkard resolves to %s, outside the installation %s', where, prefix);
[folder, ~, ext] = fileparts (where);
assert (strcmp (ext, '.mex'), 'velkard resolves to %s, not a MEX file', where);
assert (exist (fullfile (folder, 'velkard.m'), 'file') == 2, ...
        'the help file is not beside %s', where);
printf ('velkard: %s\n', where);

text = evalc ('help velkard');
assert (! isempty (strfind (text, 'Solve a real Toeplitz system')), ...
        'help velkard does not show the help text:\n%s', text);
assert (! isempty (strfind (text, 'velkard:dgetepFailed')), ...
        'help velkard does not list the errors');
assert (! isempty (strfind (text, 'velkard:nearlySingular')), ...
        'help velkard does not list the warnings');

t = [4; 1; 0.5; 0.25; 0.125];
b = (1:5)';
x = velkard (t, b, 1);
assert (x, toeplitz (t) \ b, 1e-12 * norm (x));
c = [5; 3; 1; -1; 0.25];
r = [5; 1; -2; 0.5; 1];
x = velkard (c, r, b, 1);
assert (x, toeplitz (c, r) \ b, 1e-12 * norm (x));

[npass, ntest] = test ('velkard', 'quiet', stdout);
printf ('test velkard: PASSES %d out of %d tests\n', npass, ntest);
assert (ntest > 0 && npass == ntest, 'the tests shipped in velkard.m failed');

% velkard_refine: installed beside velkard with its own help, pointed to
% by velkard's, and its shipped tests pass.
where = which ('velkard_refine');
[rfolder, ~, ext] = fileparts (where);
assert (strcmp (rfolder, folder) && strcmp (ext, '.mex'), ...
        'velkard_refine resolves to %s, not a MEX file beside %s', where, folder);
assert (exist (fullfile (folder, 'velkard_refine.m'), 'file') == 2, ...
        'the help file of velkard_refine is not beside it');
assert (! isempty (strfind (text, 'See also: velkard_refine')), ...
        'help velkard does not point to velkard_refine');
rtext = evalc ('help velkard_refine');
assert (! isempty (strfind (rtext, 'refined to full accuracy')) ...
        && ! isempty (strfind (rtext, 'berr')), ...
        'help velkard_refine does not show the help text:\n%s', rtext);
c = [0 0.75 -0.25*0.5.^(2:31)];  r = [0 1 0.5.^(2:31)];  x0 = (1:32)';
[x, ~, ~, ~, berr, iter] = velkard_refine (c, r, toeplitz (c, r) * x0);
assert (norm (x - x0) <= 1e-14 * norm (x0) && berr <= 2^-53, ...
        'velkard_refine did not solve a general system to x0');
t = [0 1 0.25*(-0.5).^(2:39)];  x0 = (1:40)';
[x, ~, ~, ~, berr, iter] = velkard_refine (t, toeplitz (t) * x0);
assert (norm (x - x0) <= eps * norm (x0) && berr <= 2^-53 && iter >= 1, ...
        'velkard_refine did not refine a symmetric system to x0');
[npass, ntest] = test ('velkard_refine', 'quiet', stdout);
printf ('test velkard_refine: PASSES %d out of %d tests\n', npass, ntest);
assert (ntest > 0 && npass == ntest, 'the tests shipped in velkard_refine.m failed');

% The classical symmetric recursion, evaluated here: its step estimate is
% |delta| / max (y(i)^2, 1) with i the first index of the largest |y(i)|.
function [cond1, cond2] = classical_estimates (t, pick)
  n = numel (t);
  smin = abs (t(1));
  e = smin;
  y = -t(2) / t(1);
  delta = y * t(2) + t(1);
  for k = 1:n-1
    e = abs (delta) / max (y(pick (y))^2, 1);
    smin = min (smin, e);
    if (k + 1 < n)
      g = -t(k+2) - t(2:k+1).' * y(k:-1:1);
      gamma = g / delta;
      y = [y + gamma * y(k:-1:1); gamma];
      delta = delta - g * gamma;
    end
  end
  cond1 = norm (t, 1) / smin;
  cond2 = norm (t, 1) / e;
end

t = [1; -1.3; 0.7; -1.7; -1.9; -1.9; 1.4];
b = [1; -2; 3; 0; 1; 2; -1];
[x, cond1, cond2] = velkard (t, b, 1);
[want1, want2] = classical_estimates (t, @(y) find (abs (y) == max (abs (y)), 1));
assert (x, toeplitz (t) \ b, 1e-10 * norm (x));
assert ([cond1, cond2], [want1, want2], -1e-10);
% The case tells a wrong index apart: the first or the last entry of y in
% place of the largest gives estimates far from these.
for pick = {@(y) 1, @(y) numel(y)}
  [wrong1, wrong2] = classical_estimates (t, pick{1});
  assert (abs (wrong1 / want1 - 1) > 0.5 && abs (wrong2 / want2 - 1) > 0.5);
end
printf ('cond1 = %.6g and cond2 = %.6g match the classical recursion\n', ...
        cond1, cond2);

% A product through Octave's own BLAS (dgemm), so that the binding report
% shows which library Octave's BLAS calls go to.
assert (ones (8) * ones (8), 8 * ones (8));
