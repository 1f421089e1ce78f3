function args = velkard_mex_args(name, arch, compiler, root, outdir, mroot)
%VELKARD_MEX_ARGS Arguments of MATLAB's mex command that build velkard.
%   ARGS = VELKARD_MEX_ARGS(NAME, ARCH, COMPILER, ROOT, OUTDIR, MROOT)
%   returns the cell array of arguments such that mex(ARGS{:}) builds the
%   MEX file NAME (a name of gateway-manifest.txt: 'velkard' or
%   'velkard_refine') from the velkard source tree ROOT into the folder
%   OUTDIR, for
%   the MATLAB platform ARCH (computer('arch'): 'glnxa64', 'win64',
%   'maci64', 'maca64') and the selected C++ compiler COMPILER (the ShortName
%   of mex.getCompilerConfigurations('C++', 'Selected'), such as 'g++',
%   'mingw64-g++', 'Clang++' or 'MSVCPP170'). MROOT is matlabroot, where
%   MATLAB's BLAS library lies on Windows. build_velkard calls it; it is a
%   function of its own so that the command can be checked without MATLAB.
%
%   The command builds with the separate-complex API and 64-bit sizes
%   (-R2017b -largeArrayDims: the gateway reads the real part of a complex
%   pmax through mxGetPr), compiles the gateway sources of NAME's line of
%   gateway-manifest.txt and every core source (each .cpp of the folders
%   that core-folders.txt lists) with the "all:" flags of core-flags.txt
%   (with MSVC their equivalents: /std:c++17, /fp:precise for no fused
%   multiply-add contraction) and, but with MSVC, the one-pass kernel
%   (VELKARD_ONE_PASS: MSVC gets the plain scalar path, whose dot products
%   MATLAB's BLAS forms faster), and links the BLAS that MATLAB ships,
%   whose integers are 64 bits wide like the core's Index on 64-bit
%   platforms. MATLAB's BLAS names its routines ddot_ and so on on Linux and
%   macOS, and ddot on Windows, which VELKARD_BLAS_NO_UNDERSCORE selects.

if nargin < 6
    mroot = matlabroot;
end
windows = strncmp(arch, 'win', 3);
msvc = strncmpi(compiler, 'msvc', 4);

% The "all:" flags of core-flags.txt. One command compiles the gateway with
% the core, and the gateway keeps exceptions on, through which MATLAB's
% mexErrMsgIdAndTxt may unwind its frames: so not the "core:" flags (no
% exceptions, no RTTI), which the CMake and Octave builds give the core
% alone.
flags = {};
lines = strsplit(strtrim(fileread(fullfile(root, 'core-flags.txt'))), char(10));
for i = 1:numel(lines)
    tokens = regexp(strtrim(lines{i}), '^(all):(.*)$', 'tokens', 'once');
    if ~isempty(tokens)
        flags = [flags, strsplit(strtrim(tokens{2}))]; %#ok<AGROW>
    end
end
includes = flags(strncmp(flags, '-I', 2));
flags = flags(~strncmp(flags, '-I', 2));
args = {'-R2017b', '-largeArrayDims'};
if msvc
    flags = msvc_flags(flags);
    args{end+1} = ['COMPFLAGS=$COMPFLAGS' sprintf(' %s', flags{:})];
else
    args{end+1} = ['CXXFLAGS=$CXXFLAGS' sprintf(' %s', flags{:})];
end
for i = 1:numel(includes)
    args{end+1} = ['-I' fullfile(root, includes{i}(3:end))]; %#ok<AGROW>
end
if ~msvc
    args{end+1} = '-DVELKARD_ONE_PASS';
end
if windows
    args{end+1} = '-DVELKARD_BLAS_NO_UNDERSCORE';
end
args = [args, {'-output', name, '-outdir', outdir}];

% The gateway sources: NAME's line of gateway-manifest.txt, its name first.
lines = strsplit(strtrim(fileread(fullfile(root, 'gateway-manifest.txt'))), char(10));
sources = {};
for i = 1:numel(lines)
    words = strsplit(strtrim(lines{i}));
    if strcmp(words{1}, name)
        sources = words(2:end);
    end
end
if isempty(sources)
    error('velkard:noGateway', 'gateway-manifest.txt names no MEX file %s.', name);
end
for i = 1:numel(sources)
    args{end+1} = fullfile(root, 'gateway', sources{i}); %#ok<AGROW>
end
% The core's folders, one per line in core-folders.txt of the tree.
folders = strtrim(strsplit(strtrim(fileread(fullfile(root, 'core-folders.txt'))), char(10)));
for i = 1:numel(folders)
    listing = dir(fullfile(root, folders{i}, '*.cpp'));
    names = sort({listing.name});
    for j = 1:numel(names)
        args{end+1} = fullfile(root, folders{i}, names{j}); %#ok<AGROW>
    end
end

if windows
    if msvc
        libfolder = 'microsoft';
    else
        libfolder = 'mingw64';
    end
    args{end+1} = fullfile(mroot, 'extern', 'lib', arch, libfolder, 'libmwblas.lib');
else
    args{end+1} = '-lmwblas';
end
end

function out = msvc_flags(flags)
% MSVC's equivalents of the "all:" flags of core-flags.txt.
out = {};
for i = 1:numel(flags)
    f = flags{i};
    if strncmp(f, '-std=', 5)
        out{end+1} = ['/std:' f(6:end)]; %#ok<AGROW>
    elseif strcmp(f, '-ffp-contract=off')
        % /fp:precise forms no contractions; /fp:contract would.
        out{end+1} = '/fp:precise'; %#ok<AGROW>
    else
        error('velkard:flag', 'core-flags.txt has %s, which has no MSVC equivalent here.', f);
    end
end
end
