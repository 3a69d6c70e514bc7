// SwiftLock's hot paths: one lock vote taken in from a peer while the list holds 5,000
// masternodes (the voter is ranked among all of them on the coin's block, and its signature
// checked), and the lock question the wallet and validation ask per transaction.
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "masternode/swiftlock.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "primitives/coins.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include "bare_chain.h"
#include "signing_context.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int MASTERNODES = 5000;
constexpr int CHAIN_HEIGHT = 20;
constexpr int COIN_HEIGHT = 5;
constexpr int LOCKED_TRANSACTIONS = 10000;

class FinishedSync : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

CBlockIndex* SwapTip(CBlockIndex* pindex)
{
    LOCK(cs_main);
    CBlockIndex* pindexBefore = chainActive.Tip();
    chainActive.SetTip(pindex);
    return pindexBefore;
}

// A bare chain at the tip, one coin of COIN_HEIGHT in a coins tip of its own, and MASTERNODES
// listed entries sharing one masternode key, for the scope of the object.
class ScopedVotingList
{
public:
    ScopedVotingList()
    {
        SelectParams("regtest");
        StartSigningContextOnce();
        pindexTipBefore = SwapTip(chain.Tip());
        SetMasternodeMiningHooks(std::make_shared<FinishedSync>());
        coinsTipBefore = std::move(pcoinsTip);
        pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
        coin = COutPoint(GetRandHash(), 0);
        pcoinsTip->AddCoin(coin, Coin(CTxOut(PILTS_PER_COIN, CScript()), COIN_HEIGHT, false), false);
        key.MakeNewKey(true);
        const int64_t nNow = GetNetworkAdjustedTime();
        for (int i = 0; i < MASTERNODES; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
            mn.nProtocolVersion = PROTOCOL_VERSION;
            mn.sigTime = nNow - 5000;
            mn.pubKeyMasternode = key.GetPubKey();
            mn.fSkipCollateralCheck = true;
            mn.nState = MASTERNODE_ENABLED;
            masternodeRegistry.Add(mn);
        }
        CMasternodeInfo first;
        masternodeRegistry.GetMasternodeByRank(1, first, COIN_HEIGHT + SWIFTLOCK_RANK_HEIGHT_OFFSET,
                                               SWIFTLOCK_MIN_PROTOCOL);
        voter = first.vin.prevout;
    }
    ~ScopedVotingList()
    {
        swiftLockManager.Clear();
        masternodeRegistry.ClearAll();
        pcoinsTip = std::move(coinsTipBefore);
        SetMasternodeMiningHooks(nullptr);
        SwapTip(pindexTipBefore);
    }
    ScopedVotingList(const ScopedVotingList&) = delete;
    ScopedVotingList& operator=(const ScopedVotingList&) = delete;

    // A "txlvote" of the best-ranked voter on the coin, for a new transaction.
    CDataStream NewVote() const
    {
        CTxLockVote vote(GetRandHash(), coin, voter);
        CMessageSigner::SignMessage(vote.SignedText(), vote.vchSig, key);
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << vote;
        return ss;
    }

private:
    BareChain chain{CHAIN_HEIGHT, 0};
    CBlockIndex* pindexTipBefore = nullptr;
    CCoinsView base;
    std::unique_ptr<CCoinsViewCache> coinsTipBefore;
    COutPoint coin;
    COutPoint voter;
    CKey key;
};

void SwiftLockVoteAtFiveThousandMasternodes(benchmark::State& state)
{
    const ScopedVotingList list;
    CConnman connman;
    CNode peer(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    peer.nPeerVersion = PROTOCOL_VERSION;
    for (auto _ : state) {
        state.PauseTiming();
        CDataStream vote = list.NewVote();
        state.ResumeTiming();
        swiftLockManager.ProcessMessage(&peer, "txlvote", vote, connman);
    }
    if (swiftLockManager.mapOrphanLockVotes.empty()) state.SkipWithError("no vote was taken");
}
BENCHMARK(SwiftLockVoteAtFiveThousandMasternodes)->Unit(benchmark::kMillisecond);

// LOCKED_TRANSACTIONS completed locks of two inputs each; the question is asked of one of them.
void SwiftLockIsTransactionLocked(benchmark::State& state)
{
    SelectParams("regtest");
    uint256 asked;
    {
        LOCK(swiftLockManager.cs_swiftlock);
        for (int i = 0; i < LOCKED_TRANSACTIONS; i++) {
            CMutableTransaction mtx;
            mtx.vin.emplace_back(COutPoint(GetRandHash(), 0));
            mtx.vin.emplace_back(COutPoint(GetRandHash(), 1));
            const CTxLockRequest request(mtx);
            CTxLockCandidate candidate(request);
            for (const CTxIn& txin : request.vin) {
                candidate.AddOutPointLock(txin.prevout);
                swiftLockManager.mapOutpointLockTx.emplace(txin.prevout, request.GetHash());
            }
            swiftLockManager.mapLockCandidates.emplace(request.GetHash(), candidate);
            if (i == LOCKED_TRANSACTIONS / 2) asked = request.GetHash();
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(swiftLockManager.IsTransactionLocked(asked));
    if (!swiftLockManager.IsTransactionLocked(asked)) state.SkipWithError("not locked");
    swiftLockManager.Clear();
}
BENCHMARK(SwiftLockIsTransactionLocked);

} // namespace
