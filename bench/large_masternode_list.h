// A masternode list of many enabled entries in front of an active chain of bare block entries, with
// a synchronisation that counts as finished, for the scope of the object. The entries skip the
// collateral check (their check is not what is measured).
#ifndef ZORVANE_BENCH_LARGE_MASTERNODE_LIST_H
#define ZORVANE_BENCH_LARGE_MASTERNODE_LIST_H

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_constants.h"
#include "masternode/masternode_man.h"
#include "mining/masternode_mining_hooks.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include "bare_chain.h"

#include <memory>
#include <vector>

class FinishedSync : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

class ScopedLargeList
{
public:
    ScopedLargeList(int nEntries, int nChainHeight) : chain(nChainHeight, 0)
    {
        SelectParams("regtest");
        pindexTipBefore = SwapTip(chain.Tip());
        SetMasternodeMiningHooks(std::make_shared<FinishedSync>());
        masternodeRegistry.nCachedBlockHeight = nChainHeight;
        const int64_t nNow = GetNetworkAdjustedTime();
        for (int i = 0; i < nEntries; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
            mn.nProtocolVersion = MASTERNODE_PROTOCOL_CURRENT;
            mn.sigTime = nNow - 5000;
            mn.lastPing.vin = mn.vin;
            mn.lastPing.sigTime = nNow - 100;
            mn.hashCollateralConfirmedBlock = GetRandHash();
            mn.fSkipCollateralCheck = true;
            mn.nState = MASTERNODE_ENABLED;
            mn.nLastPaidHeight = i % nChainHeight;
            masternodeRegistry.Add(mn);
        }
    }
    ~ScopedLargeList()
    {
        masternodeRegistry.ClearAll();
        SetMasternodeMiningHooks(nullptr);
        SwapTip(pindexTipBefore);
    }
    ScopedLargeList(const ScopedLargeList&) = delete;
    ScopedLargeList& operator=(const ScopedLargeList&) = delete;

    const BareChain& Chain() const { return chain; }

private:
    // Makes pindex the active tip; returns the one before.
    static CBlockIndex* SwapTip(CBlockIndex* pindex)
    {
        LOCK(cs_main);
        CBlockIndex* pindexBefore = chainActive.Tip();
        chainActive.SetTip(pindex);
        return pindexBefore;
    }

    BareChain chain;
    CBlockIndex* pindexTipBefore = nullptr;
};

#endif // ZORVANE_BENCH_LARGE_MASTERNODE_LIST_H
