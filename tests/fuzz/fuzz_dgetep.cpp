// Fuzz target: the general solver entry dgetep called directly, with
// n = 0 ... 64, pmax = -2 ... 40, job 0 and 1 and structured values (see
// fuzzcase.h); every array is exactly as long as its contract says. The
// checked solve (dgetsc) of the same case follows, checked against it, and
// the refined solve (dgetir), checked against the checked one.
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vf::Bytes in(data, size);
    const vf::SolverCase c = vf::read_case(in, true);
    const vf::Outcome first = vf::check_solver_case(c, true);
    const vf::Outcome checked = vf::check_checked_case(c, true, first);
    vf::check_refined_case(c, true, checked);
    return 0;
}
