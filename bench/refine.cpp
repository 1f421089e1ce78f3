// velkard_refine_bench: the driver of bench/refine.py, which measures the
// refined solves dsytir and dgetir against one solve (dsytep, dgetep) and
// against the same refinement with residuals in working precision.
//
//   velkard_refine_bench serve
//       answer commands read line by line from standard input:
//         load PATH             read a system file (bench/systems.py)
//         solve KIND PMAX PATH  solve once, write x to PATH (n doubles), print
//                               "ok INFO BERR ITER NLOOK COND1"
//         berr PATH             read x from PATH (n doubles), print
//                               "ok BERR", the backward error by dsytrr or
//                               dgetrr
//         time KIND PMAX SECONDS  time back-to-back calls until SECONDS have
//                               passed, print "ok SECONDS_PER_CALL INFO CALLS"
//         quit
//
// KIND is one of
//   ep       dsytep / dgetep, job = 0
//   ir       dsytir / dgetir
//   irplain  the loop of dsytir / dgetir (kernels/refinement.h) with the
//            residual summed in working precision (below)
//   rr       one doubled-precision residual (dsytrr / dgetrr) of the solution
//   rrport   the same rows compiled for the build's own instruction set
//            (SSE2 on x86-64), whatever the processor has
//   rrplain  one working-precision residual
// For rr, rrport and rrplain, x is the solution of dsytep with PMAX.
//
// The working-precision residual sums r(k) x(j) in the four lanes and the
// order of the doubled one, with a rounded product and a rounded sum per
// term, and is compiled for AVX2 where the processor has it, so that the two
// differ in their arithmetic alone. It exists here only to be measured.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doubled_residual.h"
#include "refinement.h"
#include "timing.h"
#include "velkard.h"

namespace {

using Vec = std::vector<double>;

struct System {
    Index n = 0;
    bool sym = true;
    Vec r, c, b;
};

System sys;

bool load(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::int64_t head[2];
    bool ok = std::fread(head, sizeof head[0], 2, f) == 2 && head[0] >= 1;
    if (ok) {
        sys.n = static_cast<Index>(head[0]);
        sys.sym = head[1] != 0;
        const std::size_t n = static_cast<std::size_t>(sys.n);
        sys.r.assign(n, 0.0);
        sys.c.assign(n, 0.0);
        sys.b.assign(n, 0.0);
        ok = std::fread(sys.r.data(), sizeof(double), n, f) == n
             && std::fread(sys.c.data(), sizeof(double), n, f) == n
             && std::fread(sys.b.data(), sizeof(double), n, f) == n;
    }
    std::fclose(f);
    return ok;
}

// --- the working-precision residual ------------------------------------------

typedef double Lanes __attribute__((vector_size(32)));
typedef std::uint64_t LaneBits __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load4(Lanes& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void load4_reversed(Lanes& v, const double* p)
{
    Lanes u;
    std::memcpy(&u, p, sizeof u);
    v = __builtin_shufflevector(u, u, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline void add(Lanes& s, Lanes& d, const Lanes& a, const Lanes& y)
{
    Lanes p = a * y;
    s = s + p;
    LaneBits u;
    std::memcpy(&u, &p, sizeof u);
    u = u & ~(std::uint64_t(1) << 63);
    std::memcpy(&p, &u, sizeof p);
    d = d + p;
}

[[gnu::always_inline]] inline void plain_rows(Index n, const double* r, const double* c,
                                              const double* b, const double* x, double* res,
                                              double* berr)
{
    double be = 0.0;
    for (Index i = 1; i <= n; ++i) {
        Lanes s = {}, d = {}, a, y;
        double ts = 0.0, td = 0.0;
        const Index mu = n - i + 1;
        Index k = 1;
        for (; k + 3 <= mu; k += 4) {
            load4(a, r + (k - 1));
            load4(y, x + (i + k - 2));
            add(s, d, a, y);
        }
        for (; k <= mu; ++k) {
            const double p = r[k - 1] * x[i + k - 2];
            ts = ts + p;
            td = td + std::fabs(p);
        }
        for (k = 2; k + 3 <= i; k += 4) {
            load4(a, c + (k - 1));
            load4_reversed(y, x + (i - k - 3));
            add(s, d, a, y);
        }
        for (; k <= i; ++k) {
            const double p = c[k - 1] * x[i - k];
            ts = ts + p;
            td = td + std::fabs(p);
        }
        double ri = b[i - 1];
        double den = std::fabs(b[i - 1]);
        for (int l = 0; l < 4; ++l) {
            ri = ri - s[l];
            den = den + d[l];
        }
        ri = ri - ts;
        den = den + td;
        res[i - 1] = ri;
        const double ratio = (ri == 0.0 && den == 0.0) ? 0.0 : std::fabs(ri) / den;
        be = std::max(be, ratio);
    }
    *berr = be;
}

void plain_portable(Index n, const double* r, const double* c, const double* b,
                    const double* x, double* res, double* berr)
{
    plain_rows(n, r, c, b, x, res, berr);
}

#if defined(VELKARD_SIMD_AVX2)
__attribute__((target("avx2"))) void plain_avx2(Index n, const double* r, const double* c,
                                                const double* b, const double* x, double* res,
                                                double* berr)
{
    plain_rows(n, r, c, b, x, res, berr);
}
#endif

double plain_residual(const double* x, double* res)
{
    const double* c = sys.sym ? sys.r.data() : sys.c.data();
    double be = 0.0;
#if defined(VELKARD_SIMD_AVX2)
    if (velkard::simd_available(velkard::Simd::avx2)) {
        plain_avx2(sys.n, sys.r.data(), c, sys.b.data(), x, res, &be);
        return be;
    }
#endif
    plain_portable(sys.n, sys.r.data(), c, sys.b.data(), x, res, &be);
    return be;
}

// --- calls ---------------------------------------------------------------------

struct Storage {
    Index pmax;
    Vec work, vwork, wwork, rwork, cwork, x, res, scratch;
    Storage(Index n, Index p)
        : pmax(p), work(static_cast<std::size_t>(std::max<Index>(p * (p * p + 20) / 3 + 2 * p * p - 2, 1))),
          vwork(static_cast<std::size_t>(n * (p + 2))), wwork(static_cast<std::size_t>(n * (p + 2))),
          rwork(static_cast<std::size_t>(3 * n)),
          cwork(static_cast<std::size_t>(velkard_lcwork(n))), x(static_cast<std::size_t>(n)),
          res(static_cast<std::size_t>(n)), scratch(static_cast<std::size_t>(3 * n))
    {
    }
};

struct Result {
    Index info = 0, iter = 0, nlook = 0;
    double berr = 0.0, cond1 = 0.0;
};

Index first_solve(Storage& s, const double* b, double* x, Result& out)
{
    const Index job = 0;
    double cond2 = 0.0, sigma = 0.0;
    Index info = 0;
    if (sys.sym)
        dsytep(&sys.n, sys.r.data(), b, &s.pmax, &job, s.work.data(), s.vwork.data(), x,
               &out.cond1, &cond2, &out.nlook, &sigma, &info);
    else
        dgetep(&sys.n, sys.r.data(), sys.c.data(), b, &s.pmax, &job, s.work.data(),
               s.vwork.data(), s.wwork.data(), x, &out.cond1, &cond2, &out.nlook, &sigma, &info);
    return info;
}

double doubled_berr(const double* x, double* res, double* scratch)
{
    double be = 0.0;
    if (sys.sym)
        dsytrr(&sys.n, sys.r.data(), sys.b.data(), x, scratch, res, &be);
    else
        dgetrr(&sys.n, sys.r.data(), sys.c.data(), sys.b.data(), x, scratch, res, &be);
    return be;
}

// The baseline rows of the doubled residual, called directly.
double portable_berr(const double* x, double* res, double* scratch)
{
    const double* c = sys.sym ? sys.r.data() : sys.c.data();
    double be = 0.0;
    velkard::doubled_residual(sys.n, sys.r.data(), c, sys.b.data(), x, scratch, res, &be,
                              velkard::Simd::sse2);
    return be;
}

Result call(const std::string& kind, Storage& s)
{
    Result out;
    if (kind == "ep") {
        out.info = first_solve(s, sys.b.data(), s.x.data(), out);
    } else if (kind == "ir") {
        double cond2 = 0.0;
        if (sys.sym)
            dsytir(&sys.n, sys.r.data(), sys.b.data(), &s.pmax, s.work.data(), s.vwork.data(),
                   s.rwork.data(), s.cwork.data(), s.x.data(), &out.cond1, &cond2, &out.nlook, &out.berr,
                   &out.iter, &out.info);
        else
            dgetir(&sys.n, sys.r.data(), sys.c.data(), sys.b.data(), &s.pmax, s.work.data(),
                   s.vwork.data(), s.wwork.data(), s.rwork.data(), s.cwork.data(), s.x.data(), &out.cond1,
                   &cond2, &out.nlook, &out.berr, &out.iter, &out.info);
    } else if (kind == "irplain") {
        out.info = first_solve(s, sys.b.data(), s.x.data(), out);
        if (out.info == 0) {
            Result ignored;
            const auto solve = [&](const double* rhs, double* d) {
                return first_solve(s, rhs, d, ignored);
            };
            velkard::refine(sys.n, s.rwork.data(), s.x.data(), solve, plain_residual, &out.berr,
                            &out.iter);
        }
    } else if (kind == "rr") {
        out.berr = doubled_berr(s.x.data(), s.res.data(), s.scratch.data());
    } else if (kind == "rrport") {
        out.berr = portable_berr(s.x.data(), s.res.data(), s.scratch.data());
    } else if (kind == "rrplain") {
        out.berr = plain_residual(s.x.data(), s.res.data());
    } else {
        out.info = -1;
    }
    return out;
}

void prepare(const std::string& kind, Storage& s)
{
    if (kind.rfind("rr", 0) == 0) {
        Result ignored;
        first_solve(s, sys.b.data(), s.x.data(), ignored);
    }
}

struct TimedCall {
    const std::string* kind;
    Storage* s;
};

long timed_call(void* ctx)
{
    const TimedCall* t = static_cast<const TimedCall*>(ctx);
    return static_cast<long>(call(*t->kind, *t->s).info);
}

void cmd_time(const std::string& kind, Index pmax, double seconds)
{
    Storage s(sys.n, pmax);
    prepare(kind, s);
    TimedCall t = {&kind, &s};
    const bench_timing tm = bench_time(timed_call, &t, seconds);
    std::printf("ok %.9e %ld %ld\n", tm.per_call, tm.status, tm.calls);
}

bool write_x(const char* path, const Vec& x)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(x.data(), sizeof(double), x.size(), f) == x.size();
    std::fclose(f);
    return ok;
}

void cmd_solve(const std::string& kind, Index pmax, const char* path)
{
    Storage s(sys.n, pmax);
    std::fill(s.x.begin(), s.x.end(), NAN);
    const Result res = call(kind, s);
    if (!write_x(path, s.x)) {
        std::printf("error cannot write %s\n", path);
        return;
    }
    std::printf("ok %ld %.17g %ld %ld %.17g\n", static_cast<long>(res.info), res.berr,
                static_cast<long>(res.iter), static_cast<long>(res.nlook), res.cond1);
}

void cmd_berr(const char* path)
{
    Vec x(static_cast<std::size_t>(sys.n)), res(x.size()), scratch(3 * x.size());
    FILE* f = std::fopen(path, "rb");
    if (!f || std::fread(x.data(), sizeof(double), x.size(), f) != x.size()) {
        if (f)
            std::fclose(f);
        std::printf("error cannot read %s\n", path);
        return;
    }
    std::fclose(f);
    std::printf("ok %.17g\n", doubled_berr(x.data(), res.data(), scratch.data()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "serve") != 0) {
        std::fprintf(stderr, "usage: velkard_refine_bench serve\n");
        return 2;
    }
    char line[4096], kind[64], arg[4096];
    long pmax = 0;
    double seconds = 0.0;
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0)
            break;
        if (std::sscanf(line, "load %4095s", arg) == 1) {
            if (load(arg))
                std::printf("ok %ld\n", static_cast<long>(sys.n));
            else
                std::printf("error cannot read %s\n", arg);
        } else if (std::sscanf(line, "solve %63s %ld %4095s", kind, &pmax, arg) == 3 && sys.n > 0) {
            cmd_solve(kind, static_cast<Index>(pmax), arg);
        } else if (std::sscanf(line, "time %63s %ld %lf", kind, &pmax, &seconds) == 3 && sys.n > 0) {
            cmd_time(kind, static_cast<Index>(pmax), seconds);
        } else if (std::sscanf(line, "berr %4095s", arg) == 1 && sys.n > 0) {
            cmd_berr(arg);
        } else {
            std::printf("error bad command\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
