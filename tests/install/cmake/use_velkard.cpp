// A C++ program outside the project, built by CMake against an installed
// velkard: solves a general Toeplitz system of order 40 with pmax = 2 in
// storage sized from n and pmax at run time and checks the relative
// residual ||T x - b||_inf / ||b||_inf against 1e-12 (T is diagonally
// dominant, condition number 1.1, so a correct solve leaves about 1e-16),
// and the symmetric system of own_index.cpp, solved there with the
// program's own Index.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <velkard.h>

double own_index_residual();

int main()
{
    const Index n = 40, pmax = 2, job = 0;
    std::vector<double> r(n), c(n), b(n), x(n);
    for (Index i = 0; i < n; ++i) {
        r[i] = i == 0 ? 4.0 : 1.0 / ((i + 1) * (i + 1));
        c[i] = i == 0 ? 4.0 : -0.5 / ((i + 1) * (i + 1));
        b[i] = std::cos(static_cast<double>(i));
    }
    std::vector<double> work(velkard_lwork(pmax)), vwork(velkard_lvwork(n, pmax)),
        wwork(velkard_lvwork(n, pmax));
    double cond1 = 0.0, cond2 = 0.0, sigma = 0.0;
    Index nlook = 0, info = 0;
    dgetep(&n, r.data(), c.data(), b.data(), &pmax, &job, work.data(),
           vwork.data(), wwork.data(), x.data(), &cond1, &cond2, &nlook,
           &sigma, &info);
    if (info != 0) {
        std::printf("dgetep failed with info = %ld\n", static_cast<long>(info));
        return 1;
    }
    double res = 0.0, bnorm = 0.0;
    for (Index i = 0; i < n; ++i) {
        double s = -b[i];
        for (Index j = 0; j < n; ++j)
            s += (j >= i ? r[j - i] : c[i - j]) * x[j];
        res = std::max(res, std::fabs(s));
        bnorm = std::max(bnorm, std::fabs(b[i]));
    }
    std::printf("C++ through find_package: residual %.3g, cond1 %.3g, "
                "cond2 %.3g, nlook %ld\n",
                res / bnorm, cond1, cond2, static_cast<long>(nlook));
    const double own = own_index_residual();
    std::printf("C++ with its own Index (VELKARD_NO_INDEX): residual %.3g\n", own);
    return res / bnorm <= 1e-12 && own >= 0.0 && own <= 1e-12 ? 0 : 1;
}
