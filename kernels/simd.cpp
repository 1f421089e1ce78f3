// simd_path and simd_available: the path of the vector layer the kernels
// take (simd.h).
//
// The processor is asked once, through GCC's CPU model (x86), and the
// answer is capped by VELKARD_SIMD, read on the first call. An unknown
// value of VELKARD_SIMD caps nothing.
#include "simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace velkard {

namespace {

// The widest path the processor runs, of those compiled in.
Simd widest()
{
#if defined(VELKARD_SIMD_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
#if defined(VELKARD_SIMD_FMA)
        if (__builtin_cpu_supports("fma"))
            return Simd::fma;
#endif
        return Simd::avx2;
    }
#endif
    return VELKARD_SIMD ? Simd::sse2 : Simd::scalar;
}

Simd chosen()
{
    Simd p = widest();
    const char* cap = std::getenv("VELKARD_SIMD");
    if (cap != nullptr) {
        const char* names[] = {"scalar", "sse2", "avx2", "fma"};
        for (int q = 0; q < 4; ++q)
            if (std::strcmp(cap, names[q]) == 0 && static_cast<int>(p) > q)
                p = static_cast<Simd>(q);
    }
    return p;
}

// The answers, -1 until first asked. Two threads that ask at once both
// find the same answer; an atomic int needs no lock and no C++ runtime,
// which a static initialised on first use would (the MEX files may not
// import it).
std::atomic<int> widest_known(-1);
std::atomic<int> path_known(-1);

} // namespace

bool simd_available(Simd p)
{
    int top = widest_known.load(std::memory_order_relaxed);
    if (top < 0) {
        top = static_cast<int>(widest());
        widest_known.store(top, std::memory_order_relaxed);
    }
    return static_cast<int>(p) <= top;
}

Simd simd_path()
{
    int p = path_known.load(std::memory_order_relaxed);
    if (p < 0) {
        p = static_cast<int>(chosen());
        path_known.store(p, std::memory_order_relaxed);
    }
    return static_cast<Simd>(p);
}

} // namespace velkard
