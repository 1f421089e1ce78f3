function build_velkard(outdir)
%BUILD_VELKARD Build the velkard MEX files with MATLAB's mex and MATLAB's BLAS.
%   BUILD_VELKARD builds the MEX files of gateway-manifest.txt,
%   velkard.<mexext> and velkard_refine.<mexext>, from the source tree this
%   file belongs to into build/matlab/ of that tree, each beside a copy of
%   its help text (velkard.m, velkard_refine.m), and
%   prints how to put them on the path.
%   BUILD_VELKARD(OUTDIR) builds them into OUTDIR instead.
%
%   It needs a C++17 compiler set up for mex (mex -setup C++). The command
%   comes from velkard_mex_args; see there for its flags.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1
    outdir = fullfile(root, 'build', 'matlab');
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end

% Through feval, so that Octave, which has no mex package, can run this
% file with a stand-in for the test of the build command.
cc = feval('mex.getCompilerConfigurations', 'C++', 'Selected');
if isempty(cc)
    error('velkard:noCompiler', ...
          'No C++ compiler is selected for mex; run mex -setup C++ first.');
end
% The MEX files: the first word of each line of gateway-manifest.txt.
lines = strsplit(strtrim(fileread(fullfile(root, 'gateway-manifest.txt'))), char(10));
names = cellfun(@(l) strtok(strtrim(l)), lines, 'UniformOutput', false);
for i = 1:numel(names)
    args = velkard_mex_args(names{i}, computer('arch'), cc(1).ShortName, root, outdir);
    mex(args{:});
    copyfile(fullfile(root, 'gateway', [names{i} '.m']), ...
             fullfile(outdir, [names{i} '.m']));
    fprintf('Built %s\n', fullfile(outdir, [names{i} '.' mexext]));
end
fprintf('Use them with: addpath(''%s'')\n', outdir);
end
