// A translation unit of a program with an Index of its own, as an Eigen user
// has after `using namespace Eigen;`: VELKARD_NO_INDEX keeps the header from
// declaring Index, so the program's is the only one, and velkard's routines
// take velkard_index. Eigen's Index is a signed integer of Eigen's choosing
// (std::ptrdiff_t unless EIGEN_DEFAULT_DENSE_INDEX_TYPE says otherwise); the
// stand-in takes int, which differs from velkard_index on 64-bit targets,
// so that with the header's Index every unqualified Index below would be
// ambiguous (CMakeLists.txt checks that it is). The program links this with
// use_velkard.cpp, which uses the header's Index: one library for both.
namespace Eigen {
typedef int Index;
}
using namespace Eigen;

#define VELKARD_NO_INDEX
#include <velkard.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

static_assert(std::is_same<Index, Eigen::Index>::value,
              "Index is the program's own");

// Solves the symmetric system with t(i) = 4, 1/i^2 (i >= 2) of order 30 with
// pmax = 3 and returns ||T x - b||_inf / ||b||_inf (about 1e-16: T is
// diagonally dominant; cond(T) below 3); -1 when dsytep fails.
double own_index_residual()
{
    const Index n = 30;
    std::vector<double> t(n), b(n), x(n);
    for (Index i = 0; i < n; ++i) {
        t[i] = i == 0 ? 4.0 : 1.0 / ((i + 1) * (i + 1));
        b[i] = std::sin(static_cast<double>(i));
    }
    const velkard_index vn = n, pmax = 3, job = 0;
    std::vector<double> work(velkard_lwork(pmax)), vwork(velkard_lvwork(vn, pmax));
    double cond1 = 0.0, cond2 = 0.0, sigma = 0.0;
    velkard_index nlook = 0, info = 0;
    dsytep(&vn, t.data(), b.data(), &pmax, &job, work.data(), vwork.data(),
           x.data(), &cond1, &cond2, &nlook, &sigma, &info);
    if (info != 0)
        return -1.0;
    double res = 0.0, bnorm = 0.0;
    for (Index i = 0; i < n; ++i) {
        double s = -b[i];
        for (Index j = 0; j < n; ++j)
            s += t[i > j ? i - j : j - i] * x[j];
        res = std::max(res, std::fabs(s));
        bnorm = std::max(bnorm, std::fabs(b[i]));
    }
    return res / bnorm;
}
