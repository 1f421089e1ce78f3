function args = velkard_mex_args(name, arch, compiler, root, outdir, mroot)
%VELKARD_MEX_ARGS Arguments of MATLAB's mex command that build velkard.
%   ARGS = VELKARD_MEX_ARGS(NAME, ARCH, COMPILER, ROOT, OUTDIR, MROOT)
%   returns the cell array of arguments such that mex(ARGS{:}) builds the
%   MEX file NAME ('velkard' or 'velkard_refine') from the velkard source
%   tree ROOT into the folder OUTDIR, for
%   the MATLAB platform ARCH (computer('arch'): 'glnxa64', 'win64',
%   'maci64', 'maca64') and the selected C++ compiler COMPILER (the ShortName
%   of mex.getCompilerConfigurations('C++', 'Selected'), such as 'g++',
%   'mingw64-g++', 'Clang++' or 'MSVCPP170'). MROOT is matlabroot, where
%   MATLAB's BLAS library lies on Windows. build_velkard calls it; it is a
%   function of its own so that the command can be checked without MATLAB.
%
%   The command builds with the separate-complex API and 64-bit sizes
%   (-R2017b -largeArrayDims: the gateway reads the real part of a complex
%   pmax through mxGetPr), compiles the gateway NAME.cpp, the code that the
%   two gateways share (gateway/common.cpp) and every core source (each
%   .cpp of the folders that core-folders.txt lists) with
%   no fused multiply-add contraction, and links the BLAS that MATLAB ships,
%   whose integers are 64 bits wide like the core's Index on 64-bit
%   platforms. MATLAB's BLAS names its routines ddot_ and so on on Linux and
%   macOS, and ddot on Windows, which VELKARD_BLAS_NO_UNDERSCORE selects.

if nargin < 6
    mroot = matlabroot;
end
windows = strncmp(arch, 'win', 3);
msvc = strncmpi(compiler, 'msvc', 4);

args = {'-R2017b', '-largeArrayDims'};
if msvc
    % /fp:precise forms no contractions; /fp:contract would.
    args{end+1} = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
else
    args{end+1} = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off';
end
args = [args, {['-I' fullfile(root, 'include')], ['-I' fullfile(root, 'kernels')]}];
if windows
    args{end+1} = '-DVELKARD_BLAS_NO_UNDERSCORE';
end
args = [args, {'-output', name, '-outdir', outdir}];

args{end+1} = fullfile(root, 'gateway', [name '.cpp']);
args{end+1} = fullfile(root, 'gateway', 'common.cpp');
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
