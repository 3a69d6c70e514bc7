// One step of automatic mixing over a wallet of 10,000 denominated coins and a collateral output:
// the preconditions, the wallet's mixing balances, the collateral transaction checked by a dry run
// through the pool, the inputs of a new queue chosen and its "nxa" sent to the one listed
// masternode (a connected peer without a socket). Between runs, outside the timing, the session
// is forgotten. Beside it, the anchor: the four balance reads of the step alone.
#include "confirmed_wallet_bench.h"
#include "in_memory_chain_state.h"
#include "wallet_bench_dir.h"

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "util/arguments.h"
#include "util/process_settings.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCoins = 10000;
constexpr CAmount kDenomination = 10000100; // 0.100001

class SyncedStage : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

// The wallet lent to pwalletMain with a confirmed collateral output whose coin the chain state
// holds, automatic mixing on, one listed masternode and a connection to it. Torn down afterwards.
class MixingWallet
{
public:
    MixingWallet() : wallet(kCoins, kDenomination, false, "automatic.dat")
    {
        ForceSetArg("-keypool", "100");
        CCloakPay::InitDenominations();
        SetMasternodeMiningHooks(std::make_shared<SyncedStage>());
        SetMixingDraws([](int nMax) { return nMax - 1; });
        AddCollateralOutput();
        wallet.ListOwnUnspent();
        if (!wallet.Wallet().TopUpKeyPool()) fReady = false;
        {
            LOCK(wallet.Wallet().cs_wallet);
            wallet.Wallet().nKeysLeftSinceAutoBackup = 1000;
        }
        wallet.SwapOwner(pwalletMain);
        ListMasternode();
        mixingClientSettings.fEnableAutoMixing = true;
        mixingClient.nCachedBlockHeight = 1;
    }
    ~MixingWallet()
    {
        mixingClient.ResetMixing();
        mixingClient.nCachedBlockHeight = 0;
        mixingClientSettings.fEnableAutoMixing = false;
        {
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        {
            LOCK(masternodeRegistry.cs);
            masternodeRegistry.ClearAll();
        }
        wallet.SwapOwner(pwalletMain);
        SetMixingDraws({});
        SetMasternodeMiningHooks(nullptr);
        WipeArg("-keypool");
    }
    MixingWallet(const MixingWallet&) = delete;
    MixingWallet& operator=(const MixingWallet&) = delete;

    bool Ready() const { return fReady; }
    // One step; true when it started a queue.
    bool Step()
    {
        if (!mixingClient.DoAutomaticDenominating(connman)) return false;
        LOCK(mixingClient.cs_nocmix);
        return mixingClient.nState == POOL_STATE_QUEUE;
    }
    // The session forgotten (the collateral transaction kept), the connection free again.
    void ForgetSession()
    {
        {
            LOCK(mixingClient.cs_nocmix);
            mixingClient.ResetSession();
            mixingClient.vecMasternodesUsed.clear();
        }
        if (masternodePeer->fMasternode) {
            masternodePeer->fMasternode = false;
            masternodePeer->Release();
        }
        LOCK(masternodePeer->cs_vSend);
        masternodePeer->vSendQueue.clear();
    }
    // What the step reads of the wallet before it looks for a masternode.
    static CAmount BalancesAlone()
    {
        const CAmount nValueMin = GetStandardDenominations().back();
        return pwalletMain->GetNeedsToBeAnonymizedBalance(nValueMin) + pwalletMain->GetAnonymizableBalance(true, true) +
               pwalletMain->GetDenominatedBalance(false) + pwalletMain->GetDenominatedBalance(true);
    }

private:
    // A collateral-sized payment to a key of the wallet in the wallet's block, its coin unspent.
    void AddCollateralOutput()
    {
        CWallet& w = wallet.Wallet();
        CKey key;
        key.MakeNewKey(true);
        LOCK2(cs_main, w.cs_wallet);
        w.AddKey(key);
        CMutableTransaction tx;
        uint256 prev;
        prev.begin()[0] = 0xc0;
        tx.vin.emplace_back(COutPoint(prev, 0));
        tx.vout.emplace_back(CLOAKPAY_MAX_COLLATERAL, GetScriptForDestination(key.GetPubKey().GetID()));
        CWalletTx wtx(&w, CTransaction(tx));
        wtx.hashInBlock = chainActive.Tip()->GetBlockHash();
        wtx.nPosInBlock = kCoins + 1;
        static_cast<void>(w.AddToWallet(wtx, true, nullptr)); // from the file: always filed
        pcoinsTip->AddCoin(COutPoint(wtx.GetHash(), 0), Coin(tx.vout[0], 1, false), false);
    }
    void ListMasternode()
    {
        CKey keyCollateral;
        keyCollateral.MakeNewKey(true);
        CKey keyMasternode;
        keyMasternode.MakeNewKey(true);
        CNetAddress address;
        const unsigned char ip[4] = {10, 0, 0, 100};
        address.SetRaw(NET_IPV4, ip);
        const CNetEndpoint endpoint(address, 18444);
        CMasternodeBroadcast mnb(endpoint, COutPoint(uint256S("0c0c"), 0), keyCollateral.GetPubKey(),
                                 keyMasternode.GetPubKey(), PROTOCOL_VERSION);
        masternodeRegistry.Add(CMasternode(mnb));
        masternodePeer = std::make_unique<CNode>(1, NODE_NETWORK, 0, INVALID_SOCKET,
                                                 CPeerAddress(endpoint, NODE_NETWORK), "", false, false);
        masternodePeer->nPeerVersion = PROTOCOL_VERSION;
        masternodePeer->fHandshakeDone = true;
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(masternodePeer.get());
    }

    // First the chain state, then the wallet's directory: bitdb opens in the latter.
    InMemoryChainState chainState;
    BenchWalletDir dir;
    ConfirmedPaymentsWallet wallet;
    CConnman connman;
    std::unique_ptr<CNode> masternodePeer;
    bool fReady = true;
};

void AutomaticMixingStepStartsAQueue(benchmark::State& state)
{
    MixingWallet w;
    if (!w.Ready()) state.SkipWithError("top-up refused");
    if (!w.Step()) state.SkipWithError(mixingClient.MixingStatus().c_str());
    for (auto _ : state) {
        state.PauseTiming();
        w.ForgetSession();
        state.ResumeTiming();
        if (!w.Step()) {
            state.SkipWithError(mixingClient.MixingStatus().c_str());
            break;
        }
    }
}
BENCHMARK(AutomaticMixingStepStartsAQueue)->Unit(benchmark::kMillisecond);

void AutomaticMixingBalancesAlone(benchmark::State& state)
{
    MixingWallet w;
    for (auto _ : state) benchmark::DoNotOptimize(MixingWallet::BalancesAlone());
}
BENCHMARK(AutomaticMixingBalancesAlone)->Unit(benchmark::kMillisecond);

} // namespace
