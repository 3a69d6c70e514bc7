// Untrusted "fee_estimates.dat" contents: the pool's reader refuses what it cannot use and never
// crashes; an estimator it filled, whatever bucket and target counts the file gave it, goes on
// estimating and learning, and what it writes reads back to the same bytes.
#include "mempool/fee_estimator.h"
#include "mempool/txmempool.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <list>
#include <memory>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A temporary file holding bytes, positioned at its start.
FILE* FileWith(const uint8_t* data, size_t size)
{
    FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::rewind(f);
    return f;
}

std::vector<unsigned char> Written(const CTxMemPool& pool)
{
    CAutoFile file(std::tmpfile(), SER_DISK, CLIENT_VERSION);
    Check(pool.WriteFeeEstimates(file));
    const long end = std::ftell(file.Get());
    std::vector<unsigned char> bytes(static_cast<size_t>(end));
    std::rewind(file.Get());
    Check(std::fread(bytes.data(), 1, bytes.size(), file.Get()) == bytes.size());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        fPrintToDebugLog = false; // the log is never opened: keep nothing in memory
        return true;
    }();
    (void)init;

    CTxMemPool pool(CFeeRate(1000));
    CAutoFile in(FileWith(data, size), SER_DISK, CLIENT_VERSION);
    if (!pool.ReadFeeEstimates(in)) return 0;

    const std::vector<unsigned char> first = Written(pool);
    for (int target = -1; target <= 30; target++) {
        pool.EstimateFee(target);
        pool.EstimatePriority(target);
        int found = 0;
        pool.EstimateSmartFee(target, &found);
        pool.EstimateSmartPriority(target, &found);
    }
    // A block after any height the file may hold recomputes the cut-offs from the file's data.
    std::list<CTransaction> conflicts;
    pool.RemoveForBlock({}, std::numeric_limits<unsigned int>::max(), conflicts);
    pool.EstimateFee(1);

    CTxMemPool again(CFeeRate(1000));
    CAutoFile reread(FileWith(first.data(), first.size()), SER_DISK, CLIENT_VERSION);
    Check(again.ReadFeeEstimates(reread));
    Check(Written(again) == first);
    return 0;
}
