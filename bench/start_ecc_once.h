// StartEccOnce: starts the signing context and takes a verification handle for the rest of the
// benchmark run, once per process, whichever benchmark needs them first.
#ifndef ZORVANE_BENCH_START_ECC_ONCE_H
#define ZORVANE_BENCH_START_ECC_ONCE_H

#include "key/key.h"
#include "key/pubkey.h"

inline void StartEccOnce()
{
    static const bool started = [] {
        ECC_Start();
        static const ECCVerifyHandle handle;
        return true;
    }();
    (void)started;
}

#endif // ZORVANE_BENCH_START_ECC_ONCE_H
