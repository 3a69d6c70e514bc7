// The process-wide signing context and a verification handle, for the benchmarks that sign through
// the node's own code. Started once, on first use, for the rest of the run: ECC_Start may run only
// once per process.
#ifndef ZORVANE_BENCH_SIGNING_CONTEXT_H
#define ZORVANE_BENCH_SIGNING_CONTEXT_H

#include "key/key.h"
#include "key/pubkey.h"

inline void StartSigningContextOnce()
{
    static const bool started = [] {
        ECC_Start();
        static const ECCVerifyHandle handle;
        return true;
    }();
    (void)started;
}

#endif // ZORVANE_BENCH_SIGNING_CONTEXT_H
