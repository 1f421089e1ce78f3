% Run by check_mex_args.sh in Octave with root (the source tree), core (a
% cell array of the core's .cpp files, which every MEX file compiles),
% gateway (the .cpp files of gateway/), both relative to root and listed by
% the shell, and out (a folder for the flag files) set. Checks the mex
% commands of build_velkard, for each MEX file of gateway-manifest.txt, on
% each platform and compiler it handles: each compiles its own
% gateway/<name>.cpp, the gateway sources that its line of the manifest
% names and the core; together they compile every gateway source. Writes
% the compiler, -D and -I flags and the sources of each platform into
% out/<name>.flags and out/<name>.sources for the compile check of the
% shell script.
addpath (fullfile (root, 'matlab'));
mroot = '/opt/MATLAB/R2024b';
cases = {
  % name,         arch,      compiler,      windows, msvc
  'linux',        'glnxa64', 'g++',         false,   false
  'mac',          'maca64',  'Clang++',     false,   false
  'win-mingw',    'win64',   'mingw64-g++', true,    false
  'win-msvc',     'win64',   'MSVCPP170',   true,    true
};
outdir = fullfile (out, 'mex-out');
manifest = strsplit (strtrim (fileread (fullfile (root, 'gateway-manifest.txt'))), "\n");
manifest = cellfun (@strsplit, manifest, 'UniformOutput', false);
mex_names = cellfun (@(words) words{1}, manifest, 'UniformOutput', false);
for i = 1:rows (cases)
  [name, arch, compiler, windows, msvc] = cases{i, :};
  sources = {};
  for m = 1:numel (mex_names)
    mex_name = mex_names{m};
    own = strcat ('gateway/', manifest{m}(2:end));
    assert (any (strcmp (own, ['gateway/' mex_name '.cpp'])), ...
            'gateway-manifest.txt: %s without gateway/%s.cpp', mex_name, mex_name);
    expected = [own, core];
    args = velkard_mex_args (mex_name, arch, compiler, root, outdir, mroot);
    where = sprintf ('%s for %s (%s, %s)', mex_name, name, arch, compiler);
    assert (iscellstr (args), '%s: not a cell array of text', where);
    has = @(a) any (strcmp (args, a));

    % Every gateway and core source, each once, and nothing else to compile.
    cpp = args(! cellfun (@isempty, regexp (args, '\.cpp$')));
    rel = strrep (cpp, [root '/'], '');
    assert (numel (unique (rel)) == numel (rel), '%s: a source is named twice', where);
    missing = setdiff (expected, rel);
    extra = setdiff (rel, expected);
    assert (isempty (missing), '%s: sources missing: %s', where, strjoin (missing, ' '));
    assert (isempty (extra), '%s: sources not in the tree: %s', where, strjoin (extra, ' '));

    % Separate-complex API with 64-bit sizes, never the interleaved one.
    assert (has ('-R2017b') && has ('-largeArrayDims'), '%s: API flags', where);
    assert (! has ('-R2018a') && ! has ('-compatibleArrayDims'), '%s: API flags', where);
    assert (has (['-I' root '/include']) && has (['-I' root '/kernels']), ...
            '%s: include folders', where);
    k = find (strcmp (args, '-output'));
    assert (numel (k) == 1 && strcmp (args{k + 1}, mex_name), '%s: -output', where);
    k = find (strcmp (args, '-outdir'));
    assert (numel (k) == 1 && strcmp (args{k + 1}, outdir), '%s: -outdir', where);

    % No fused multiply-add contraction, in the compiler's own words.
    flags = args(strncmp (args, 'CXXFLAGS=', 9) | strncmp (args, 'COMPFLAGS=', 10));
    assert (numel (flags) == 1, '%s: one compiler flags setting', where);
    if (msvc)
      assert (strncmp (flags{1}, 'COMPFLAGS=$COMPFLAGS ', 21) ...
              && ! isempty (strfind (flags{1}, '/fp:precise')) ...
              && isempty (strfind (flags{1}, 'contract')), '%s: %s', where, flags{1});
    else
      assert (strncmp (flags{1}, 'CXXFLAGS=$CXXFLAGS ', 19) ...
              && ! isempty (strfind (flags{1}, '-ffp-contract=off')), ...
              '%s: %s', where, flags{1});
    end

    % MATLAB's BLAS: -lmwblas with the Fortran names on Linux and macOS, the
    % import library with names without the underscore on Windows.
    if (msvc)
      lib = fullfile (mroot, 'extern', 'lib', 'win64', 'microsoft', 'libmwblas.lib');
    else
      lib = fullfile (mroot, 'extern', 'lib', 'win64', 'mingw64', 'libmwblas.lib');
    end
    assert (has ('-lmwblas') == ! windows, '%s: -lmwblas', where);
    assert (has (lib) == windows, '%s: %s', where, lib);
    assert (has ('-DVELKARD_BLAS_NO_UNDERSCORE') == windows, ...
            '%s: VELKARD_BLAS_NO_UNDERSCORE', where);

    % The same flags for both MEX files; the sources of both, each once.
    defs = args(strncmp (args, '-D', 2) | strncmp (args, '-I', 2));
    if (m > 1)
      assert (isequal (defs, first_defs), '%s: other -D or -I flags', where);
    end
    first_defs = defs;
    sources = union (sources, cpp);
    printf ('%s: %d sources, flags and BLAS as expected\n', where, numel (cpp));
  end
  rel = strrep (sources, [root '/'], '');
  assert (isempty (setdiff (gateway, rel)), '%s: gateway sources in no MEX file: %s', ...
          name, strjoin (setdiff (gateway, rel), ' '));
  compile = strsplit (strtrim (regexprep (flags{1}, '^[A-Z]+=\$[A-Z]+', '')));
  % The gateway is compiled in the same command as the core, with
  % exceptions on; the one-pass kernel but with MSVC, which gets the
  % scalar path alone.
  if (msvc)
    assert (any (strcmp (compile, '/std:c++17')) && ! any (strcmp (compile, '/GR-')), ...
            '%s: %s', name, flags{1});
  else
    assert (any (strcmp (compile, '-std=c++17')) && ! any (strcmp (compile, '-fno-rtti')) ...
            && ! any (strcmp (compile, '-fno-exceptions')), '%s: %s', name, flags{1});
  end
  assert (any (strcmp (defs, '-DVELKARD_ONE_PASS')) == ! msvc, '%s: VELKARD_ONE_PASS', name);
  fid = fopen (fullfile (out, [name '.flags']), 'w');
  fprintf (fid, '%s\n', compile{:}, defs{:});
  fclose (fid);
  fid = fopen (fullfile (out, [name '.sources']), 'w');
  fprintf (fid, '%s\n', sources{:});
  fclose (fid);
end
