// The pool's bounds: expiry by age, eviction down to a memory limit, and the rolling minimum fee
// that every eviction raises and that decays once blocks arrive.
#include "mempool/txmempool.h"

#include "util/log.h"
#include "util/time.h"

#include <algorithm>
#include <cmath>

namespace {
// Half-life of the rolling minimum fee, in seconds; shorter while the pool is well below its limit.
constexpr int64_t ROLLING_FEE_HALFLIFE = 60 * 60 * 12;
// The rolling fee decays at most once per this many seconds.
constexpr int64_t ROLLING_FEE_DECAY_INTERVAL = 10;
} // namespace

int CTxMemPool::Expire(int64_t nTime)
{
    LOCK(cs);
    const auto& byTime = mapTx.get<entry_time>();
    setEntries toremove;
    for (auto it = byTime.begin(); it != byTime.end() && it->GetTime() < nTime; ++it) {
        toremove.insert(mapTx.project<0>(it));
    }
    setEntries stage;
    for (const txiter& removeit : toremove) CalculateDescendants(removeit, stage);
    RemoveStaged(stage);
    return static_cast<int>(stage.size());
}

void CTxMemPool::TrackPackageRemoved(const CFeeRate& rate)
{
    const double dRate = static_cast<double>(rate.GetFeePerK());
    if (dRate > rollingMinimumFeeRate) {
        rollingMinimumFeeRate = dRate;
        blockSinceLastRollingFeeBump = false;
    }
}

void CTxMemPool::TrimToSize(size_t sizelimit, std::vector<COutPoint>* pvNoSpendsRemaining)
{
    LOCK(cs);
    unsigned int nTxnRemoved = 0;
    CFeeRate maxFeeRateRemoved(0);
    // Prioritisation records count in the estimate without an entry: an empty pool cannot shrink.
    while (!mapTx.empty() && MemoryUsage() > sizelimit) {
        const auto it = mapTx.get<descendant_score>().begin();

        // The package's rate plus the floor, so that the next entry must beat what left by a margin.
        CFeeRate removed(it->GetModFeesWithDescendants(), it->GetSizeWithDescendants());
        removed.nPiltsPerK += minReasonableRelayFee.GetFeePerK();
        TrackPackageRemoved(removed);
        maxFeeRateRemoved = std::max(maxFeeRateRemoved, removed);

        setEntries stage;
        CalculateDescendants(mapTx.project<0>(it), stage);
        nTxnRemoved += stage.size();

        std::vector<CTransaction> txn;
        if (pvNoSpendsRemaining != nullptr) {
            txn.reserve(stage.size());
            for (const txiter& iter : stage) txn.push_back(iter->GetTx());
        }
        RemoveStaged(stage);
        if (pvNoSpendsRemaining != nullptr) {
            for (const CTransaction& tx : txn) {
                for (const CTxIn& txin : tx.vin) {
                    if (HasTransaction(txin.prevout.hash)) continue;
                    pvNoSpendsRemaining->push_back(txin.prevout);
                }
            }
        }
    }

    if (maxFeeRateRemoved > CFeeRate(0)) {
        LogPrint("mempool", "Removed %u txn, rolling minimum fee bumped to %s\n", nTxnRemoved,
                 maxFeeRateRemoved.ToString());
    }
}

CFeeRate CTxMemPool::GetMinFee(size_t sizelimit) const
{
    LOCK(cs);
    if (!blockSinceLastRollingFeeBump || rollingMinimumFeeRate == 0) {
        return CFeeRate(static_cast<CAmount>(rollingMinimumFeeRate));
    }

    const int64_t nNow = GetTime();
    if (nNow > lastRollingFeeUpdate + ROLLING_FEE_DECAY_INTERVAL) {
        double halflife = ROLLING_FEE_HALFLIFE;
        const size_t nUsage = MemoryUsage();
        if (nUsage < sizelimit / 4) {
            halflife /= 4;
        } else if (nUsage < sizelimit / 2) {
            halflife /= 2;
        }
        rollingMinimumFeeRate = rollingMinimumFeeRate / std::pow(2.0, (nNow - lastRollingFeeUpdate) / halflife);
        lastRollingFeeUpdate = nNow;

        if (rollingMinimumFeeRate < static_cast<double>(minReasonableRelayFee.GetFeePerK() / 2)) {
            rollingMinimumFeeRate = 0;
            return CFeeRate(0);
        }
    }
    return std::max(CFeeRate(static_cast<CAmount>(rollingMinimumFeeRate)), minReasonableRelayFee);
}
