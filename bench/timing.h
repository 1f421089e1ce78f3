/* bench_time: the timing loop of the benchmark drivers (driver.c and
 * refine.cpp), so that every time in the reports is taken the same way.
 *
 *   call     in   one call of the solver under test; returns its status
 *                 (0 on success)
 *   ctx      in   passed to call
 *   seconds  in   the least time to spend in timed calls
 *
 * One warm-up call first (caches, BLAS threads, the workspaces' page
 * faults): a call that fails ends the timing at once (its status is the
 * result), and a warm-up of a second or more (and at least seconds) is the
 * sample itself. Otherwise
 * calls run in batches, the batch doubling up to 2^20 calls, until seconds
 * have passed; the time per call is the total over the number of calls.
 * Only the calls are timed, on the monotonic clock. */
#ifndef VELKARD_BENCH_TIMING_H
#define VELKARD_BENCH_TIMING_H

#include <time.h>

struct bench_timing {
    double per_call; /* seconds per call */
    long status;     /* the status of the last call */
    long calls;      /* the number of calls timed */
};

static inline double bench_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

static inline struct bench_timing bench_time(long (*call)(void* ctx), void* ctx,
                                             double seconds)
{
    struct bench_timing out = {0.0, 0, 0};
    long batch = 1;
    double t0 = bench_now();
    double elapsed;
    out.status = call(ctx);
    elapsed = bench_now() - t0;
    if (out.status != 0 || (elapsed >= 1.0 && elapsed >= seconds)) {
        out.calls = 1;
        out.per_call = elapsed;
        return out;
    }
    elapsed = 0.0;
    while (elapsed < seconds) {
        t0 = bench_now();
        for (long i = 0; i < batch; ++i)
            out.status = call(ctx);
        elapsed += bench_now() - t0;
        out.calls += batch;
        if (batch < (1L << 20))
            batch *= 2;
    }
    out.per_call = elapsed / (double)out.calls;
    return out;
}

#endif
