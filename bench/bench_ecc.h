// The signing context and a verification handle, started once for the whole run by the first
// benchmark that needs them (starting the context twice is an error).
#ifndef ZORVANE_BENCH_BENCH_ECC_H
#define ZORVANE_BENCH_BENCH_ECC_H

#include "key/key.h"
#include "key/pubkey.h"

inline void StartBenchEcc()
{
    struct Started {
        Started()
        {
            ECC_Start();
            handle = new ECCVerifyHandle(); // lives for the whole run
        }
        ECCVerifyHandle* handle;
    };
    static const Started started;
}

#endif // ZORVANE_BENCH_BENCH_ECC_H
