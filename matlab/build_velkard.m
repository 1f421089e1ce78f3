function build_velkard(outdir)
%BUILD_VELKARD Build the velkard MEX file with MATLAB's mex and MATLAB's BLAS.
%   BUILD_VELKARD builds velkard.<mexext> from the source tree this file
%   belongs to into build/matlab/ of that tree, beside a copy of velkard.m
%   (the help text), and prints how to put it on the path.
%   BUILD_VELKARD(OUTDIR) builds it into OUTDIR instead.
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
args = velkard_mex_args(computer('arch'), cc(1).ShortName, root, outdir);
mex(args{:});
copyfile(fullfile(root, 'gateway', 'velkard.m'), fullfile(outdir, 'velkard.m'));
fprintf('Built %s\nUse it with: addpath(''%s'')\n', ...
        fullfile(outdir, ['velkard.' mexext]), outdir);
end
