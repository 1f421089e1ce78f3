// What the suites of the two MEX files, velkard and velkard_refine, share:
// the files themselves, a call that checks what every call must leave, and
// the known solutions of the call forms. gateway_cases.cpp also runs the
// tables whose arguments and expectations are the same for both (the file
// itself, errors, storage, warnings) against each file.
#ifndef VELKARD_TESTS_MEX_GATEWAY_CASES_H
#define VELKARD_TESTS_MEX_GATEWAY_CASES_H

#include <ostream>
#include <string>
#include <vector>

#include "compare.h"
#include "mexhost.h"
#include "velkard.h"

namespace gwt {

using mexhost::Array;
using mexhost::CallResult;
using Vec = std::vector<double>;
// ||x - y||_inf / ||y||_inf and the bit comparison (compare.h).
using vt::relative_error;
using vt::same_bits;

// 1e-12 relative: the systems are small and well conditioned, and b = T x is
// formed exactly (dyadic entries, few significant bits), so the x that b was
// made from is the exact solution.
constexpr double kTol = 1e-12;

// A MEX file under test: velkard (x and three diagnostics) or
// velkard_refine (x and five).
struct Gateway {
    const char* name;
    int max_outputs;
    bool refined;
    const mexhost::MexFile& file;
};
const Gateway& velkard();
const Gateway& velkard_refine();

// Calls the file and checks what every call must leave: no leaked block or
// array, no input written, and no warning but those whose identifiers are
// given, in that order.
CallResult run(const Gateway& g, int nlhs, const std::vector<const Array*>& in,
               const std::vector<std::string>& warned = {});

void expect_ledger_empty();

// same_bits for every output.
bool same_outputs(const CallResult& a, const CallResult& b);

// Known solutions through every call form: b = T x is formed from the x of
// the case.
struct SolveCase {
    std::string name;
    bool general;
    Vec c, r;      // the first column and row; c alone (t) when symmetric
    Vec x;         // the solution
    bool rows;     // the vectors as 1-by-n arrays instead of n-by-1
    double pmax;   // 0: not given, the default 10
};
void PrintTo(const SolveCase& c, std::ostream* os);
const std::vector<SolveCase>& solve_cases();
// The call of the case with nlhs outputs, checked to succeed with an n-by-1
// x within kTol of the case's x.
CallResult solve(const Gateway& g, const SolveCase& c, int nlhs);

// The 5-element t of the tables, a column, and its right-hand side.
Array t_col();
Array b_col();

} // namespace gwt

#endif
