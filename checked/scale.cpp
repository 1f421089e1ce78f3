// scale_exponent: the power of two that brings the data of a checked solve
// to a safe scale (checked.h).
#include <cmath>

#include "checked.h"

namespace velkard {

int scale_exponent(Index n, const double* v, const double* w)
{
    double big = 0.0;
    for (Index i = 0; i < n; ++i)
        big = std::fmax(big, std::fabs(v[i]));
    if (w)
        for (Index i = 0; i < n; ++i)
            big = std::fmax(big, std::fabs(w[i]));
    if (big == 0.0 || !std::isfinite(big))
        return 0;
    // big = m 2^e with m in [0.5, 1), so 2^(1 - e) big lies in [1, 2).
    int e = 0;
    std::frexp(big, &e);
    if (e - 1 >= -kScaleRange && e - 1 < kScaleRange)
        return 0;
    return 1 - e;
}

} // namespace velkard
