// velkard_bench: the compiled side of the benchmark and of the comparison of
// two builds (bench/bench.py). It calls the C interface of a libvelkard
// that it opens itself (dlopen, RTLD_LOCAL: the library's calls between its
// own entries bind inside it), by default the one of this build.
//
//   velkard_bench info [LIB]
//       the BLAS that LIB's BLAS calls bind to, its configuration and the
//       process's thread count
//   velkard_bench peak SECONDS
//       the arithmetic rate of one core: independent vector additions and
//       multiplications, no fused multiply-add (peak_rate below); prints
//       "peak FLOP_PER_SECOND LANES"
//   velkard_bench serve [LIB]
//       answer commands read line by line from standard input:
//         load PATH              read a system file (format below)
//         time KIND PMAX SECONDS time back-to-back calls until SECONDS have
//                                passed: "ok SECONDS_PER_CALL INFO CALLS"
//         solve KIND PMAX PATH   solve once, write x to PATH (n doubles):
//                                "ok INFO COND1 COND2 NLOOK REAL COUNT"
//         berr PATH              "ok BERR", the componentwise backward error
//                                of the x in PATH (dsytrr or dgetrr)
//         info                   what info prints, then "ok"
//         quit
//   velkard_bench mem PATH KIND PMAX [LIB]
//       in this fresh process: read the system, reset the peak resident size,
//       allocate the storage of KIND and solve once: "mem RSS_KB PEAK_KB INFO"
//   velkard_bench bits [--after-block] OLD.so NEW.so [SYSTEMS]
//       compare two builds bit for bit (bits below)
//
// KIND, with what REAL and COUNT hold (NaN and -1 where nothing):
//   ep       dsytep / dgetep, job 0
//   checked  dsytsc / dgetsc: eta, path
//   refine   dsytir / dgetir: berr, iter
// and the comparators of the refined solve, which exist only to be measured:
//   irplain  dsytep / dgetep, then the loop of dsytir / dgetir
//            (kernels/refinement.h) with a working-precision residual: berr,
//            iter
//   rr       one doubled-precision residual (dsytrr / dgetrr) of the x of ep
//   rrport   the same rows compiled for the build's own instruction set
//   rrplain  one working-precision residual of the same x
//
// A system file holds int64 n, int64 sym (1 symmetric, 0 general), then the
// first row r, the first column c and the right-hand side b, n doubles each,
// in the machine's byte order; for a symmetric system r = c = t. Storage is
// allocated once per command, outside the timed region, as a caller of the
// C interface can keep it across calls.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "doubled_residual.h"
#include "refinement.h"
#include "velkard.h"

namespace {

using Vec = std::vector<double>;

// --- the library under test ----------------------------------------------------

struct Api {
    void* handle;
    decltype(&dsytep) sytep;
    decltype(&dgetep) getep;
    decltype(&dsytsc) sytsc;
    decltype(&dgetsc) getsc;
    decltype(&dsytir) sytir;
    decltype(&dgetir) getir;
    decltype(&dsytrr) sytrr;
    decltype(&dgetrr) getrr;
};

template <class F>
void bind(void* h, const char* name, F* f)
{
    void* p = dlsym(h, name);
    std::memcpy(f, &p, sizeof p);
}

// The entries of the library at path; a missing checked or refined solve
// (an older build) leaves its pointers null, a missing dsytep or dgetep ends
// the program.
Api open_api(const char* path)
{
    Api a{};
    a.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!a.handle) {
        std::fprintf(stderr, "velkard_bench: %s\n", dlerror());
        std::exit(2);
    }
    bind(a.handle, "dsytep", &a.sytep);
    bind(a.handle, "dgetep", &a.getep);
    bind(a.handle, "dsytsc", &a.sytsc);
    bind(a.handle, "dgetsc", &a.getsc);
    bind(a.handle, "dsytir", &a.sytir);
    bind(a.handle, "dgetir", &a.getir);
    bind(a.handle, "dsytrr", &a.sytrr);
    bind(a.handle, "dgetrr", &a.getrr);
    if (!a.sytep || !a.getep) {
        std::fprintf(stderr, "velkard_bench: %s lacks dsytep or dgetep\n", path);
        std::exit(2);
    }
    return a;
}

struct System {
    Index n = 0;
    bool sym = true;
    Vec r, c, b;
};

bool load(const char* path, System& s)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::int64_t head[2];
    bool ok = std::fread(head, sizeof head[0], 2, f) == 2 && head[0] >= 1;
    if (ok) {
        const std::size_t n = static_cast<std::size_t>(head[0]);
        s.n = static_cast<Index>(head[0]);
        s.sym = head[1] != 0;
        s.r.assign(n, 0.0);
        s.c.assign(n, 0.0);
        s.b.assign(n, 0.0);
        ok = std::fread(s.r.data(), sizeof(double), n, f) == n
             && std::fread(s.c.data(), sizeof(double), n, f) == n
             && std::fread(s.b.data(), sizeof(double), n, f) == n;
    }
    std::fclose(f);
    return ok;
}

// --- the working-precision residual ------------------------------------------
//
// r(k) x(j) summed in the four lanes and the order of the doubled residual,
// with one rounded product and one rounded sum per term, and compiled for
// AVX2 where the processor has it, so that the two differ in their
// arithmetic alone.

typedef double Lanes __attribute__((vector_size(32)));
typedef std::uint64_t LaneBits __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void add(Lanes& s, Lanes& d, const double* a, Lanes y)
{
    Lanes p;
    std::memcpy(&p, a, sizeof p);
    p = p * y;
    s = s + p;
    LaneBits u;
    std::memcpy(&u, &p, sizeof u);
    u = u & ~(std::uint64_t(1) << 63);
    std::memcpy(&p, &u, sizeof p);
    d = d + p;
}

[[gnu::always_inline]] inline double plain_rows(Index n, const double* r, const double* c,
                                                const double* b, const double* x, double* res)
{
    double be = 0.0;
    for (Index i = 1; i <= n; ++i) {
        Lanes s = {}, d = {}, y;
        double ts = 0.0, td = 0.0;
        const Index mu = n - i + 1;
        Index k = 1;
        for (; k + 3 <= mu; k += 4) {
            std::memcpy(&y, x + (i + k - 2), sizeof y);
            add(s, d, r + (k - 1), y);
        }
        for (; k <= mu; ++k) {
            const double p = r[k - 1] * x[i + k - 2];
            ts = ts + p;
            td = td + std::fabs(p);
        }
        for (k = 2; k + 3 <= i; k += 4) {
            Lanes u;
            std::memcpy(&u, x + (i - k - 3), sizeof u);
            add(s, d, c + (k - 1), __builtin_shufflevector(u, u, 3, 2, 1, 0));
        }
        for (; k <= i; ++k) {
            const double p = c[k - 1] * x[i - k];
            ts = ts + p;
            td = td + std::fabs(p);
        }
        double ri = b[i - 1], den = std::fabs(b[i - 1]);
        for (int l = 0; l < 4; ++l) {
            ri = ri - s[l];
            den = den + d[l];
        }
        ri = ri - ts;
        den = den + td;
        res[i - 1] = ri;
        be = std::max(be, (ri == 0.0 && den == 0.0) ? 0.0 : std::fabs(ri) / den);
    }
    return be;
}

double plain_portable(Index n, const double* r, const double* c, const double* b,
                      const double* x, double* res)
{
    return plain_rows(n, r, c, b, x, res);
}

#if defined(VELKARD_SIMD_AVX2)
__attribute__((target("avx2"))) double plain_avx2(Index n, const double* r, const double* c,
                                                  const double* b, const double* x, double* res)
{
    return plain_rows(n, r, c, b, x, res);
}
#endif

double plain_residual(const System& s, const double* x, double* res)
{
    const double* c = s.sym ? s.r.data() : s.c.data();
#if defined(VELKARD_SIMD_AVX2)
    if (velkard::simd_available(velkard::Simd::avx2))
        return plain_avx2(s.n, s.r.data(), c, s.b.data(), x, res);
#endif
    return plain_portable(s.n, s.r.data(), c, s.b.data(), x, res);
}

// --- calls ---------------------------------------------------------------------

enum Kind { EP, CHECKED, REFINE, IRPLAIN, RR, RRPORT, RRPLAIN, NONE };
const char* const kKinds[] = {"ep", "checked", "refine", "irplain", "rr", "rrport", "rrplain"};

Kind kind_of(const char* name)
{
    for (int k = EP; k < NONE; ++k)
        if (std::strcmp(name, kKinds[k]) == 0)
            return static_cast<Kind>(k);
    return NONE;
}

std::size_t size(Index v) { return static_cast<std::size_t>(std::max<Index>(v, 1)); }

// The storage of one call, as the MEX gateways allocate it: rwork (3n reals)
// only for a refinement, cwork only for a checked or refined solve, sigma
// and the residual only where they are written.
struct Work {
    Index pmax, job = 0;
    Kind kind;
    Vec work, vwork, wwork, rwork, cwork, x, sigma, res;
    Work(Index n, Index p, Kind k)
        : pmax(p), kind(k), work(size(velkard_lwork(p))), vwork(size(velkard_lvwork(n, p))),
          wwork(vwork.size()), rwork(k == REFINE || k == IRPLAIN ? size(3 * n) : 0),
          cwork(k == CHECKED || k == REFINE ? size(velkard_lcwork(n)) : 0), x(size(n)),
          sigma(k == EP ? size(n) : 0), res(k >= RR ? size(3 * n) : 0)
    {
    }
    // The same garbage in every buffer, so that two runs start alike.
    void garbage()
    {
        std::fill(work.begin(), work.end(), 3.5);
        std::fill(vwork.begin(), vwork.end(), -1.5);
        std::fill(wwork.begin(), wwork.end(), -1.5);
        std::fill(rwork.begin(), rwork.end(), 0.25);
        std::fill(cwork.begin(), cwork.end(), 0.75);
        std::fill(x.begin(), x.end(), -7.25);
        std::fill(sigma.begin(), sigma.end(), -7.25);
    }
};

struct Result {
    double cond1 = 11.0, cond2 = 11.0, real = NAN;
    Index nlook = -3, info = -3, count = -1;
};

Index first_solve(const Api& a, const System& s, Work& w, const double* b, double* x,
                  Result& out)
{
    double sigma = 0.0;
    double* sg = w.job ? w.sigma.data() : &sigma;
    if (s.sym)
        a.sytep(&s.n, s.r.data(), b, &w.pmax, &w.job, w.work.data(), w.vwork.data(), x,
                &out.cond1, &out.cond2, &out.nlook, sg, &out.info);
    else
        a.getep(&s.n, s.r.data(), s.c.data(), b, &w.pmax, &w.job, w.work.data(),
                w.vwork.data(), w.wwork.data(), x, &out.cond1, &out.cond2, &out.nlook, sg,
                &out.info);
    return out.info;
}

double doubled_berr(const Api& a, const System& s, const double* x, double* res)
{
    double be = 0.0;
    if (s.sym)
        a.sytrr(&s.n, s.r.data(), s.b.data(), x, res + s.n, res, &be);
    else
        a.getrr(&s.n, s.r.data(), s.c.data(), s.b.data(), x, res + s.n, res, &be);
    return be;
}

Result call(const Api& a, const System& s, Work& w)
{
    Result out;
    const Index n = s.n;
    double *x = w.x.data(), *res = w.res.data();
    const double *r = s.r.data(), *c = s.c.data(), *b = s.b.data();
    switch (w.kind) {
    case EP:
        first_solve(a, s, w, b, x, out);
        break;
    case CHECKED:
        if (s.sym)
            a.sytsc(&n, r, b, &w.pmax, w.work.data(), w.vwork.data(), w.cwork.data(), x,
                    &out.cond1, &out.cond2, &out.nlook, &out.real, &out.count, &out.info);
        else
            a.getsc(&n, r, c, b, &w.pmax, w.work.data(), w.vwork.data(), w.wwork.data(),
                    w.cwork.data(), x, &out.cond1, &out.cond2, &out.nlook, &out.real,
                    &out.count, &out.info);
        break;
    case REFINE:
        if (s.sym)
            a.sytir(&n, r, b, &w.pmax, w.work.data(), w.vwork.data(), w.rwork.data(),
                    w.cwork.data(), x, &out.cond1, &out.cond2, &out.nlook, &out.real,
                    &out.count, &out.info);
        else
            a.getir(&n, r, c, b, &w.pmax, w.work.data(), w.vwork.data(), w.wwork.data(),
                    w.rwork.data(), w.cwork.data(), x, &out.cond1, &out.cond2, &out.nlook,
                    &out.real, &out.count, &out.info);
        break;
    case IRPLAIN:
        if (first_solve(a, s, w, b, x, out) == 0) {
            Result ignored;
            const auto solve = [&](const double* rhs, double* d) {
                return first_solve(a, s, w, rhs, d, ignored);
            };
            // Every residual formed again in working precision.
            struct Plain {
                const System& s;
                double first(const double* v, double* rv) { return plain_residual(s, v, rv); }
                double next(const double*, const double* v, double* rv) { return first(v, rv); }
            } residual{s};
            velkard::refine(n, w.rwork.data(), x, solve, residual, &out.real, &out.count);
        }
        break;
    case RR:
        out.real = doubled_berr(a, s, x, res);
        out.info = 0;
        break;
    case RRPORT:
        velkard::doubled_residual(n, r, s.sym ? r : c, b, x, res + n, res, &out.real,
                                  velkard::Simd::sse2);
        out.info = 0;
        break;
    default:
        out.real = plain_residual(s, x, res);
        out.info = 0;
    }
    return out;
}

// Storage for KIND, with the x of one solve in place for a residual kind.
Work prepared(const Api& a, const System& s, Index pmax, Kind kind)
{
    Work w(s.n, pmax, kind);
    if (kind >= RR) {
        Result ignored;
        first_solve(a, s, w, s.b.data(), w.x.data(), ignored);
    }
    return w;
}

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// One warm-up call first (caches, the storage's page faults): a call that
// fails ends the timing at once, and a warm-up of a second or more (and at
// least seconds) is the sample itself. Otherwise calls run in batches, the
// batch doubling up to 2^20 calls, until seconds have passed; the time per
// call is the total over the number of calls. Only the calls are timed.
void cmd_time(const Api& a, const System& s, Index pmax, Kind kind, double seconds)
{
    Work w = prepared(a, s, pmax, kind);
    double t0 = now();
    Index info = call(a, s, w).info;
    double elapsed = now() - t0;
    long calls = 1;
    if (info == 0 && !(elapsed >= 1.0 && elapsed >= seconds)) {
        elapsed = 0.0;
        calls = 0;
        for (long batch = 1; elapsed < seconds; batch = std::min(2 * batch, 1L << 20)) {
            t0 = now();
            for (long i = 0; i < batch; ++i)
                info = call(a, s, w).info;
            elapsed += now() - t0;
            calls += batch;
        }
    }
    std::printf("ok %.9e %ld %ld\n", elapsed / static_cast<double>(calls),
                static_cast<long>(info), calls);
}

bool write_x(const char* path, const Vec& x, Index n)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(x.data(), sizeof(double), size(n), f) == size(n);
    return std::fclose(f) == 0 && ok;
}

void cmd_solve(const Api& a, const System& s, Index pmax, Kind kind, const char* path)
{
    Work w = prepared(a, s, pmax, kind);
    if (kind < RR)
        std::fill(w.x.begin(), w.x.end(), NAN); // what is left unwritten shows as NaN
    const Result res = call(a, s, w);
    if (!write_x(path, w.x, s.n))
        std::printf("error cannot write %s\n", path);
    else
        std::printf("ok %ld %.17g %.17g %ld %.17g %ld\n", static_cast<long>(res.info),
                    res.cond1, res.cond2, static_cast<long>(res.nlook), res.real,
                    static_cast<long>(res.count));
}

void cmd_berr(const Api& a, const System& s, const char* path)
{
    Vec x(size(s.n)), res(3 * x.size());
    FILE* f = std::fopen(path, "rb");
    const bool ok = f && std::fread(x.data(), sizeof(double), x.size(), f) == x.size();
    if (f)
        std::fclose(f);
    if (ok)
        std::printf("ok %.17g\n", doubled_berr(a, s, x.data(), res.data()));
    else
        std::printf("error cannot read %s\n", path);
}

long status_kb(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const std::size_t len = std::strlen(key);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, len) == 0 && line[len] == ':') {
            value = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    if (f)
        std::fclose(f);
    return value;
}

int cmd_mem(const Api& a, const char* path, Kind kind, Index pmax)
{
    System s;
    if (!load(path, s) || kind == NONE) {
        std::fprintf(stderr, "velkard_bench: cannot read %s\n", path);
        return 1;
    }
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the
    // current resident size (VmRSS).
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const long before = status_kb("VmRSS");
    Work w = prepared(a, s, pmax, kind);
    const Result res = call(a, s, w);
    std::printf("mem %ld %ld %ld\n", before, status_kb("VmHWM"), static_cast<long>(res.info));
    return 0;
}

void cmd_info(const Api& a)
{
    Dl_info dl;
    void* ddot = dlsym(a.handle, "ddot_");
    void* p;
    char *(*config)(), *(*core)();
    int (*threads)();
    bind(a.handle, "openblas_get_config", &config);
    bind(a.handle, "openblas_get_corename", &core);
    bind(a.handle, "openblas_get_num_threads", &threads);
    std::memcpy(&p, &a.sytep, sizeof p);
    if (ddot && dladdr(ddot, &dl) && dl.dli_fname)
        std::printf("blas_library %s\n", dl.dli_fname);
    else if (dladdr(p, &dl) && dl.dli_fname) // no BLAS name: the library holds its BLAS
        std::printf("blas_library linked into %s\n", dl.dli_fname);
    else
        std::printf("blas_library unknown\n");
    if (config)
        std::printf("blas_config %s\n", config());
    if (core)
        std::printf("blas_core %s\n", core());
    if (threads)
        std::printf("blas_threads %d\n", threads());
    std::printf("process_threads %ld\n", status_kb("Threads"));
}

int serve(const Api& a)
{
    char line[4096], kind[64], arg[4096];
    long pmax = 0;
    double seconds = 0.0;
    System s;
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0)
            break;
        if (std::sscanf(line, "load %4095s", arg) == 1) {
            if (load(arg, s))
                std::printf("ok %ld\n", static_cast<long>(s.n));
            else
                std::printf("error cannot read %s\n", arg);
        } else if (std::sscanf(line, "time %63s %ld %lf", kind, &pmax, &seconds) == 3
                   && s.n > 0 && kind_of(kind) != NONE) {
            cmd_time(a, s, static_cast<Index>(pmax), kind_of(kind), seconds);
        } else if (std::sscanf(line, "solve %63s %ld %4095s", kind, &pmax, arg) == 3
                   && s.n > 0 && kind_of(kind) != NONE) {
            cmd_solve(a, s, static_cast<Index>(pmax), kind_of(kind), arg);
        } else if (std::sscanf(line, "berr %4095s", arg) == 1 && s.n > 0) {
            cmd_berr(a, s, arg);
        } else if (std::strncmp(line, "info", 4) == 0) {
            cmd_info(a);
            std::printf("ok\n");
        } else {
            std::printf("error bad command\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// --- the arithmetic rate of one core ---------------------------------------------
//
// Six chains of vector additions and six of multiplications, independent of
// each other, so that every adder and multiplier of the core can take a new
// operation each cycle; no operation is fused (-ffp-contract=off) and the
// operands come at run time, so that nothing is folded. The rate is flops
// (one per lane of each operation) over seconds, the best of five runs.

template <class V>
[[gnu::always_inline]] inline double peak_loop(long iters, double a, double m)
{
    constexpr int lanes = sizeof(V) / sizeof(double);
    V s[6], p[6], va, vm;
    for (int l = 0; l < lanes; ++l) {
        va[l] = a;
        vm[l] = m;
    }
    for (int k = 0; k < 6; ++k) {
        s[k] = va * static_cast<double>(k);
        p[k] = vm + static_cast<double>(k);
    }
    for (long i = 0; i < iters; ++i)
        for (int k = 0; k < 6; ++k) {
            s[k] = s[k] + va;
            p[k] = p[k] * vm;
        }
    double sum = 0.0;
    for (int k = 0; k < 6; ++k)
        for (int l = 0; l < lanes; ++l)
            sum = sum + s[k][l] + p[k][l];
    return sum;
}

typedef double Pair __attribute__((vector_size(16)));

double peak_base(long iters, double a, double m) { return peak_loop<Pair>(iters, a, m); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) double peak_avx(long iters, double a, double m)
{
    return peak_loop<Lanes>(iters, a, m);
}
#endif

int cmd_peak(double seconds)
{
    volatile double a = 1e-300, m = 1.0; // read at run time
    int lanes = 2;
    double (*loop)(long, double, double) = peak_base;
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx")) {
        loop = peak_avx;
        lanes = 4;
    }
#endif
    long iters = 1024;
    double best = 0.0, sink = 0.0;
    for (int run = 0; run < 5; ++run) {
        double t = 0.0;
        do {
            const double t0 = now();
            sink = sink + loop(iters, a, m);
            t = now() - t0;
            if (t < seconds / 5)
                iters *= 2;
        } while (t < seconds / 5);
        best = std::max(best, 12.0 * lanes * static_cast<double>(iters) / t);
    }
    std::printf("peak %.6e %d\n", best, lanes);
    return sink == 0.0; // sink is never 0: keeps the loop's result alive
}

// --- bits: two builds bit for bit ---------------------------------------------------
//
// Runs dsytep and dgetep (pmax 1, 2, 3, 4, 7, 10; job 0 and 1), and where both
// builds have them dsytsc/dgetsc and dsytir/dgetir, of both libraries on
// SYSTEMS random systems (default 20000) of orders 1 to 400 and every 50th of
// order 1000 to 2000, and compares x, sigma, cond1, cond2, nlook, info and
// eta and path (checked), berr and iter (refined) with memcmp. The systems
// mix well-conditioned ones with leading blocks that are exactly singular
// (zero diagonal, repeated entries, small integers) or nearly singular, so
// that the look-ahead paths run too. Prints the number of systems compared
// and of mismatches; exits 1 on a mismatch. Outputs that differ only where
// both sides are NaN are counted apart: which NaN comes out of a + b with
// two NaN operands depends on the operand order the compiler chose, not on
// the arithmetic. Run it with OPENBLAS_NUM_THREADS=1: a threaded ddot sums
// in an order that depends on the thread count.
//
// With --after-block, for a change meant to alter only the searches that
// follow a block step, each mismatch is sorted by the steps that OLD took
// on that system (read from its sigma, with job 1): whether a search came
// right after a block step of the look-ahead (pmax >= 3, a step of size 2
// or more other than the starting block). Prints how many mismatches have
// such a search and how many do not; exits 1 only when some do not.

// xorshift64*: the same sequence on every machine.
std::uint64_t rng_state = 0x9E3779B97F4A7C15ull;
std::uint64_t next_u64()
{
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return rng_state * 2685821657736338717ull;
}
double uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-52 - 1.0; }
Index below(Index m) { return static_cast<Index>(next_u64() % static_cast<std::uint64_t>(m)); }

// One random first row or column of kind 0 .. 4.
void fill(double* v, Index n, int kind, double diag)
{
    for (Index i = 0; i < n; ++i) {
        switch (kind) {
        case 0: v[i] = uniform() / static_cast<double>((i + 1) * (i + 1)); break;
        case 1: v[i] = uniform(); break;
        case 2: v[i] = static_cast<double>(below(5) - 2); break; // small integers
        case 3: v[i] = below(3) == 0 ? 0.0 : uniform(); break;
        default: v[i] = std::pow(0.5, static_cast<double>(i)) * (below(2) ? 1.0 : -1.0); break;
        }
    }
    v[0] = diag;
}

// 0: the same bits; 1: different bits, but NaN on both sides; 2: different.
int compare(const double* a, const double* b, std::size_t n)
{
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) == 0)
            continue;
        if (!std::isnan(a[i]) || !std::isnan(b[i]))
            return 2;
        worst = 1;
    }
    return worst;
}

int same(const Result& a, const Result& b, const Work& wa, const Work& wb, Index n)
{
    if (a.nlook != b.nlook || a.info != b.info || a.count != b.count)
        return 2;
    const double ra[] = {a.cond1, a.cond2, a.real}, rb[] = {b.cond1, b.cond2, b.real};
    return std::max({compare(wa.x.data(), wb.x.data(), size(n)),
                     compare(wa.sigma.data(), wb.sigma.data(), wa.sigma.empty() ? 0 : size(n)),
                     compare(ra, rb, 3)});
}

// Whether the call whose sigma (job 1) and info are given had a search
// right after a block step. The steps end where sigma has its sign bit
// clear (inner positions hold negated estimates); after info = 2 the
// entries from k + 1 on are cleared to +0 and the failure itself ended a
// search at k. A step of size 2 or more comes from a search; a 1-by-1 step
// too when its estimate fails the test against a tenth of sref and an
// unknown remains after it. sref starts at the starting block's estimate
// and drops to the estimate of every step that failed the test (a forced
// choice).
bool search_after_block(const double* sigma, Index n, Index info)
{
    Index end = n, k = 0, prev = 0;
    bool first = true;
    double sref = 0.0;
    if (info == 2)
        while (end > 0 && sigma[end - 1] == 0.0 && !std::signbit(sigma[end - 1]))
            --end;
    while (k < end) {
        Index l = 1;
        while (k + l < end && std::signbit(sigma[k + l - 1]))
            ++l;
        if (std::signbit(sigma[k + l - 1]))
            break;
        const double e = sigma[k + l - 1];
        if (first) {
            sref = e; // the starting block is not a block step
            first = false;
        } else {
            const bool passed = e >= 0.1 * sref;
            const bool searched = l >= 2 || (!passed && k + 1 < n);
            if (searched && prev >= 2)
                return true;
            if (searched && !passed)
                sref = std::min(e, sref);
            prev = l;
        }
        k += l;
    }
    return info == 2 && prev >= 2; // a failure ends a search at k
}

int cmd_bits(int argc, char** argv)
{
    static const Index pmaxes[] = {1, 2, 3, 4, 7, 10};
    static const double diags[] = {2.0, 1.0, 0.0, 1e-9, 1e-15, -0.5};
    const bool classify = argc > 2 && std::strcmp(argv[2], "--after-block") == 0;
    argc -= classify;
    argv += classify;
    if (argc < 4) {
        std::fprintf(stderr, "usage: velkard_bench bits [--after-block] OLD.so NEW.so [SYSTEMS]\n");
        return 2;
    }
    const Api lib[2] = {open_api(argv[2]), open_api(argv[3])};
    const long systems = argc > 4 ? std::atol(argv[4]) : 20000;
    const bool checked = lib[0].sytsc && lib[1].sytsc, refined = lib[0].sytir && lib[1].sytir;
    long mismatches = 0, nan_signs = 0, failed = 0, looked = 0, after_block = 0, searches = 0;
    long by_kind[3] = {0, 0, 0}; // systems whose solve of each kind mismatches
    System s;
    for (long k = 0; k < systems; ++k) {
        const Index n = k % 50 == 49 ? 1000 + below(1001) : 1 + below(400);
        const Index pmax = pmaxes[k % 6];
        s.n = n;
        s.sym = (k / 12) % 2 == 0;
        s.r.assign(size(n), 0.0);
        s.b.assign(size(n), 0.0);
        const int kind = static_cast<int>(below(5));
        const double diag = diags[below(6)];
        fill(s.r.data(), n, kind, diag);
        s.c = s.r;
        if (!s.sym)
            fill(s.c.data(), n, static_cast<int>(below(5)), diag);
        if (n > 2 && below(4) == 0) { // T_2 exactly singular
            s.r[0] = s.c[0] = s.sym ? 2.0 : 1.0;
            s.r[1] = 2.0;
            s.c[1] = s.sym ? 2.0 : 0.5;
        }
        for (Index i = 0; i < n; ++i)
            s.b[i] = uniform();
        int verdict = 0;
        std::vector<Work> ep0;
        for (Kind kd : {EP, CHECKED, REFINE}) {
            if ((kd == CHECKED && !checked) || (kd == REFINE && !refined))
                continue;
            std::vector<Work> w(2, Work(n, pmax, kd));
            Result res[2];
            for (int j = 0; j < 2; ++j) {
                w[j].job = kd == EP ? (k / 6) % 2 : 0;
                w[j].garbage();
                res[j] = call(lib[j], s, w[j]);
            }
            if (kd == EP) {
                failed += res[0].info != 0;
                looked += res[0].nlook > 0;
                ep0.push_back(w[0]);
            }
            const int v = same(res[0], res[1], w[0], w[1], n);
            verdict = std::max(verdict, v);
            by_kind[kd] += v == 2;
            if (v == 2 && mismatches < 10) {
                Index first = 0;
                while (first < n && std::memcmp(&w[0].x[first], &w[1].x[first], sizeof(double)) == 0)
                    ++first;
                std::fprintf(stderr,
                             "mismatch: system %ld, %s, %s, n = %ld, pmax = %ld, job = %ld: "
                             "info %ld/%ld, nlook %ld/%ld, cond1 %.17g/%.17g, eta or berr "
                             "%.17g/%.17g, path or iter %ld/%ld, first x(i) differing: %ld "
                             "(0: none)\n",
                             k, kKinds[kd], s.sym ? "symmetric" : "general", (long)n,
                             (long)pmax, (long)w[0].job, (long)res[0].info, (long)res[1].info,
                             (long)res[0].nlook, (long)res[1].nlook, res[0].cond1, res[1].cond1,
                             res[0].real, res[1].real, (long)res[0].count, (long)res[1].count,
                             first < n ? (long)first + 1 : 0L);
            }
        }
        bool flagged = false;
        if (classify && pmax >= 3) {
            // The steps OLD took, from its sigma with job 1.
            Work& w = ep0[0];
            w.job = 1;
            w.garbage();
            flagged = search_after_block(w.sigma.data(), n, call(lib[0], s, w).info);
            searches += flagged;
        }
        if (classify && verdict == 2) {
            if (flagged)
                ++after_block;
            else
                std::fprintf(stderr, "mismatch without a search right after a block step: "
                                     "system %ld\n", k);
        }
        nan_signs += verdict == 1;
        mismatches += verdict == 2;
    }
    std::printf("%ld systems compared (%ld with look-ahead steps, %ld with info != 0; "
                "solves: dsytep/dgetep%s%s): %ld mismatches, %ld differing only in the sign "
                "or payload of NaNs\n",
                systems, looked, failed, checked ? ", dsytsc/dgetsc" : "",
                refined ? ", dsytir/dgetir" : "", mismatches, nan_signs);
    std::printf("mismatches by solve: dsytep/dgetep %ld, dsytsc/dgetsc %ld, dsytir/dgetir %ld\n",
                by_kind[EP], by_kind[CHECKED], by_kind[REFINE]);
    if (classify) {
        std::printf("%ld systems with a search right after a block step: %ld of them "
                    "mismatch; %ld mismatches in the other %ld systems\n",
                    searches, after_block, mismatches - after_block, systems - searches);
        return mismatches != after_block;
    }
    return mismatches != 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "info" && argc <= 3) {
        cmd_info(open_api(argc == 3 ? argv[2] : VELKARD_BENCH_LIBRARY));
        return 0;
    }
    if (cmd == "serve" && argc <= 3)
        return serve(open_api(argc == 3 ? argv[2] : VELKARD_BENCH_LIBRARY));
    if (cmd == "mem" && (argc == 5 || argc == 6))
        return cmd_mem(open_api(argc == 6 ? argv[5] : VELKARD_BENCH_LIBRARY), argv[2],
                       kind_of(argv[3]), static_cast<Index>(std::atol(argv[4])));
    if (cmd == "peak" && argc == 3)
        return cmd_peak(std::atof(argv[2]));
    if (cmd == "bits")
        return cmd_bits(argc, argv);
    std::fprintf(stderr, "usage: velkard_bench info [LIB] | peak SECONDS | serve [LIB] | "
                         "mem PATH KIND PMAX [LIB] | bits [--after-block] OLD.so NEW.so "
                         "[SYSTEMS]\n");
    return 2;
}
