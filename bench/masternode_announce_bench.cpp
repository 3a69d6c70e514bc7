// Masternode announcements taken into the list, each new: the sanity, signature and collateral
// checks and the insertion, against the bare check of the announcement's signature alone. The
// collaterals live in a lookup of the benchmark's own over a chain of bare block entries.
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/collateral_lookup.h"
#include "masternode/masternode_man.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/lookup.h"
#include "primitives/coins.h"
#include "script/standard.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include "bare_chain.h"
#include "signing_context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr size_t BATCH = 500;
constexpr int CHAIN_HEIGHT = 20;

class FinishedSync : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

// A regtest chain of bare entries an hour old, the collaterals and the announcements of BATCH
// masternodes (each with an empty first ping); built once.
struct AnnouncementBatch {
    BareChain chain{CHAIN_HEIGHT, static_cast<uint32_t>(GetNetworkAdjustedTime() - 3600)};
    std::shared_ptr<CStoredCollaterals> collaterals = std::make_shared<CStoredCollaterals>();
    std::vector<CMasternodeBroadcast> announcements;

    AnnouncementBatch()
    {
        StartSigningContextOnce();
        SelectParams("regtest");
        CNetAddress address;
        if (!LookupAddress("1.2.3.4", address, false)) std::abort();
        for (size_t i = 0; i < BATCH; i++) {
            CKey keyCollateral;
            keyCollateral.MakeNewKey(true);
            CKey keyMasternode;
            keyMasternode.MakeNewKey(true);
            CMutableTransaction mtx;
            mtx.vin.emplace_back(COutPoint(GetRandHash(), 0));
            mtx.vout.emplace_back(MASTERNODE_COLLATERAL, GetScriptForDestination(keyCollateral.GetPubKey().GetID()));
            const CTransaction tx(mtx);
            const COutPoint outpoint(tx.GetHash(), 0);
            // No block of the chain holds it: the signature-age check has nothing to compare.
            collaterals->Add(tx, 0, 5, uint256());
            std::string strError;
            CMasternodeBroadcast mnb;
            if (!CMasternodeBroadcast::Create(outpoint, CNetEndpoint(address, 18444), keyCollateral,
                                              keyCollateral.GetPubKey(), keyMasternode, keyMasternode.GetPubKey(),
                                              strError, mnb)) {
                std::abort();
            }
            announcements.push_back(mnb);
        }
    }
};

// The batch's chain, collaterals and a finished synchronisation for the scope of the object; the
// node's own afterwards.
class ScopedBatchChain
{
public:
    explicit ScopedBatchChain(const AnnouncementBatch& batch)
    {
        LOCK(cs_main);
        pindexTipBefore = chainActive.Tip();
        chainActive.SetTip(batch.chain.Tip());
        SetCollateralLookup(batch.collaterals);
        SetMasternodeMiningHooks(std::make_shared<FinishedSync>());
    }
    ~ScopedBatchChain()
    {
        masternodeRegistry.ClearAll();
        SetMasternodeMiningHooks(nullptr);
        SetCollateralLookup(nullptr);
        LOCK(cs_main);
        chainActive.SetTip(pindexTipBefore);
    }
    ScopedBatchChain(const ScopedBatchChain&) = delete;
    ScopedBatchChain& operator=(const ScopedBatchChain&) = delete;

private:
    CBlockIndex* pindexTipBefore = nullptr;
};

const AnnouncementBatch& Batch()
{
    static const AnnouncementBatch batch;
    return batch;
}

void MasternodeAnnouncementAccepted(benchmark::State& state)
{
    const AnnouncementBatch& batch = Batch();
    const ScopedBatchChain chain(batch);
    CConnman connman;
    size_t nNext = 0;
    for (auto _ : state) {
        if (nNext == BATCH) {
            state.PauseTiming();
            masternodeRegistry.ClearAll();
            nNext = 0;
            state.ResumeTiming();
        }
        int nDos = 0;
        if (!masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, batch.announcements[nNext++], nDos, connman)) {
            state.SkipWithError("an announcement was refused");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(MasternodeAnnouncementAccepted);

void MasternodeAnnouncementSignatureOnly(benchmark::State& state)
{
    const AnnouncementBatch& batch = Batch();
    size_t nNext = 0;
    for (auto _ : state) {
        const CMasternodeBroadcast& mnb = batch.announcements[nNext];
        nNext = (nNext + 1) % BATCH;
        std::string strError;
        benchmark::DoNotOptimize(
            CMessageSigner::VerifyMessage(mnb.pubKeyCollateralAddress, mnb.vchSig, mnb.SignedText(), strError));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(MasternodeAnnouncementSignatureOnly);

} // namespace
