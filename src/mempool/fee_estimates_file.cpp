// The pool's side of "fee_estimates.dat": the two version fields before the estimator's part.
#include "mempool/fee_estimator.h"
#include "mempool/txmempool.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include <stdexcept>

namespace {

// The oldest client that can read what this one writes.
constexpr int FEE_ESTIMATES_MIN_READER_VERSION = 120000;

// The file holds CFeeEstimator's statistics; a pool built with another estimator has none.
CFeeEstimator& StatisticsOf(CFeeEstimatorInterface& estimator)
{
    auto* statistics = dynamic_cast<CFeeEstimator*>(&estimator);
    if (statistics == nullptr) throw std::logic_error("the pool's fee estimator keeps no statistics");
    return *statistics;
}

} // namespace

bool CTxMemPool::WriteFeeEstimates(CAutoFile& fileout) const
{
    try {
        LOCK(cs);
        fileout << FEE_ESTIMATES_MIN_READER_VERSION;
        fileout << CLIENT_VERSION;
        StatisticsOf(*feeEstimator).Write(fileout);
    } catch (const std::exception&) {
        LogPrintf("CTxMemPool::WriteFeeEstimates(): unable to write policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

bool CTxMemPool::ReadFeeEstimates(CAutoFile& filein)
{
    try {
        int nVersionRequired, nVersionThatWrote;
        filein >> nVersionRequired >> nVersionThatWrote;
        if (nVersionRequired > CLIENT_VERSION) {
            return error("CTxMemPool::ReadFeeEstimates(): up-version (%d) fee estimate file", nVersionRequired);
        }
        LOCK(cs);
        StatisticsOf(*feeEstimator).Read(filein);
    } catch (const std::exception& e) {
        LogPrintf("CTxMemPool::ReadFeeEstimates(): %s\n", e.what());
        LogPrintf("CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}
