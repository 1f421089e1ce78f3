% The GNU Octave side of the benchmark: velkard.mex and Octave's backslash
% on toeplitz (c, r).
%
%   octave-cli octave_worker.m serve MEXDIR
%       answer commands read line by line from standard input:
%         load PATH              read a system file (bench/systems.py)
%         time SOLVER SECONDS    print "ok SECONDS_PER_CALL STATUS CALLS"
%         info                   print the BLAS library that Octave loaded
%                                and the process's thread count
%         quit
%   octave-cli octave_worker.m mem MEXDIR PATH SOLVER
%       in this fresh process: read the system, reset the peak resident
%       size, solve once (for backslash forming the matrix too), print
%       "mem RSS_BEFORE_KB PEAK_KB STATUS"
%
% SOLVER is velkard1, velkard2, velkard10 (velkard with that pmax) or lu
% (x = A \ b with A = toeplitz (c, r) formed once per system, outside the
% timed region). STATUS is 0, or the identifier of the error raised. tic and
% toc enclose the calls alone; short calls are timed in back-to-back
% batches and the time per call is the batch's time over its size.
1;

function s = read_system (path)
  f = fopen (path, "r");
  head = fread (f, 2, "int64=>double");
  n = head(1);
  s.sym = head(2) != 0;
  s.r = fread (f, n, "double");
  s.c = fread (f, n, "double");
  s.b = fread (f, n, "double");
  s.A = [];
  fclose (f);
end

% One batch of m calls of the solver; returns the elapsed seconds.
function el = batch (s, solver, m)
  r = s.r; c = s.c; b = s.b;
  if (strcmp (solver, "lu"))
    A = s.A;
    tic;
    for i = 1:m
      x = A \ b;
    end
    el = toc;
    return;
  end
  p = str2double (solver(8:end));
  if (s.sym)
    tic;
    for i = 1:m
      x = velkard (c, b, p);
    end
    el = toc;
  else
    tic;
    for i = 1:m
      x = velkard (c, r, b, p);
    end
    el = toc;
  end
end

function [t, status, calls] = timed (s, solver, seconds)
  status = "0";
  t = NaN;
  calls = 0;
  try
    el = batch (s, solver, 1);       % warm-up
  catch err
    status = err.identifier;
    if (isempty (status))
      status = "error";
    end
    return;
  end
  batchsize = 1;
  if (el >= 1 && el >= seconds)
    calls = 1;
  else
    el = 0;
  end
  while (el < seconds)
    el += batch (s, solver, batchsize);
    calls += batchsize;
    batchsize *= 2;
  end
  t = el / calls;
end

function kb = status_kb (key)
  txt = fileread ("/proc/self/status");
  tok = regexp (txt, [key ":\\s+(\\d+)"], "tokens", "once");
  kb = str2double (tok{1});
end

function reset_peak ()
  % Writing 5 to clear_refs resets VmHWM to the current VmRSS.
  f = fopen ("/proc/self/clear_refs", "w");
  fputs (f, "5");
  fclose (f);
end

function info ()
  maps = fileread ("/proc/self/maps");
  libs = unique (regexp (maps, "/\\S*(?:blas|lapack)\\S*\\.so[.0-9]*", "match"));
  printf ("octave_blas %s\n", version ("-blas"));
  printf ("octave_blas_libraries %s\n", strjoin (libs, " "));
  printf ("octave_threads %d\n", status_kb ("Threads"));
end

% Killed or interrupted, the worker leaves no octave-workspace file behind.
crash_dumps_octave_core (false);
sigterm_dumps_octave_core (false);
sighup_dumps_octave_core (false);
args = argv ();
addpath (args{2});
if (strcmp (args{1}, "serve"))
  s = [];
  while (true)
    % input reads one line as it arrives; fgetl (stdin) would wait for a
    % full buffer from a pipe.
    try
      line = input ("", "s");
    catch
      break;
    end
    parts = strsplit (strtrim (line));
    cmd = parts{1};
    if (strcmp (cmd, "quit"))
      break;
    elseif (strcmp (cmd, "load"))
      s = read_system (parts{2});
      printf ("ok %d\n", numel (s.r));
    elseif (strcmp (cmd, "time"))
      solver = parts{2};
      if (strcmp (solver, "lu") && isempty (s.A))
        s.A = toeplitz (s.c, s.r);
      end
      [t, status, calls] = timed (s, solver, str2double (parts{3}));
      printf ("ok %.9e %s %d\n", t, status, calls);
    elseif (strcmp (cmd, "info"))
      info ();
      printf ("ok\n");
    else
      printf ("error bad command\n");
    end
    fflush (stdout);
  end
elseif (strcmp (args{1}, "mem"))
  s = read_system (args{3});
  solver = args{4};
  status = "0";
  reset_peak ();
  before = status_kb ("VmRSS");
  try
    if (strcmp (solver, "lu"))
      s.A = toeplitz (s.c, s.r);
    end
    batch (s, solver, 1);
  catch err
    status = err.identifier;
  end
  printf ("mem %d %d %s\n", before, status_kb ("VmHWM"), status);
end
