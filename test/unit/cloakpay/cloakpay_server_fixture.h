// The mixing server of a masternode in front of the committed regtest chain, with wallets on
// socket pairs. The masternode is listed with a collateral of the test lookup; the wallets own
// coins of 0.100001 QVX (and one a pilt short of it) confirmed in a block mined on the fixture,
// and collaterals spending fixture coinbases. The session clock and the draws are the test's:
// by default every draw is its highest value, which charges nothing.
#ifndef ZORVANE_TEST_UNIT_CLOAKPAY_CLOAKPAY_SERVER_FIXTURE_H
#define ZORVANE_TEST_UNIT_CLOAKPAY_CLOAKPAY_SERVER_FIXTURE_H

#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_layer.h"
#include "cloakpay/cloakpay_server.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/active_masternode.h"
#include "masternode/mixing_peer_query.h"
#include "masternode/mixing_pool_view.h"
#include "masternode/tip_subscribers.h"
#include "net/relay_payload_sources.h"
#include "script/sighash.h"
#include "script/sign.h"

#include "masternode/masternode_test_fixture.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace cptest {

inline constexpr CAmount DENOM = 10000100; // 0.100001 QVX
inline constexpr int DENOM_BITS = 4;
inline constexpr CAmount OTHER_DENOM = 100001000; // 1.00001 QVX

// One "nxsu" as the wallet reads it.
struct StatusUpdate {
    int32_t nSessionID = 0;
    int32_t nState = 0;
    int32_t nEntries = 0;
    int32_t nStatus = 0;
    int32_t nMessage = 0;
};

inline StatusUpdate ReadStatus(CDataStream payload)
{
    EXPECT_EQ(payload.size(), 20u);
    StatusUpdate s;
    payload >> s.nSessionID >> s.nState >> s.nEntries >> s.nStatus >> s.nMessage;
    return s;
}

// A fresh pay-to-key-hash script.
inline CScript FreshScript()
{
    CKey key;
    key.MakeNewKey(true);
    return GetScriptForDestination(key.GetPubKey().GetID());
}

struct TestWallet {
    p2ptest::WiredPeer* peer = nullptr;
    CTransaction txCollateral;
    std::vector<COutPoint> coins; // of DENOM each, unless the test says otherwise
};

class CloakPayServerTest : public mntest::MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        InstallCloakPayLayer();
        CCloakPay::InitDenominations();
        fMasternodeMode = true;
        me = MakeMasternode();
        ListEntry(me, GetNetworkAdjustedTime() - 3600, 0);
        {
            LOCK(localMasternode.cs);
            localMasternode.outpointCollateral = me.outpoint;
        }
        localMasternode.SetKeys(me.keyMasternode, me.pubKeyMasternode);
        SetMixingClock([this] { return nNowMillis; });
        SetMixingDraws([this](int nMax) {
            if (draws.empty()) return nMax - 1;
            const int n = draws.front();
            draws.pop_front();
            return n;
        });
        ResetServer();
        FundWallets();
    }
    void TearDown() override
    {
        ResetServer();
        {
            LOCK(cs_mapnxtx);
            mapNXTX.clear();
        }
        SetMixingClock({});
        SetMixingDraws({});
        SetExtensionMessageHandler(ExtensionHandler::MIXING_SERVER, {});
        SetExtensionMessageHandler(ExtensionHandler::MIXING_CLIENT, {});
        SetMixingBroadcastLookup({});
        SetTipSubscriber(TipSubscriber::MIXING, {});
        SetTipSubscriber(TipSubscriber::MIXING_CLIENT, {});
        SetCurrentMixingPeerQuery({});
        SetMixingPoolView(nullptr);
        SetTransactionSubscriber(TransactionSubscriber::MIXING_CLIENT, {});
        localMasternode.Reset();
        MasternodeTest::TearDown();
    }

    static void ResetServer()
    {
        LOCK(mixingServer.cs_nocmix);
        mixingServer.ResetSession();
        mixingServer.vecQueues.clear();
    }

    // 56 coins of DENOM and one of DENOM - 1 in a block on the tip.
    void FundWallets()
    {
        std::vector<CMutableTransaction> splits;
        for (int h = 1; h <= 3; ++h) {
            ASSERT_GE(node.FixtureCoinbaseValue(h), 19 * DENOM + CLOAKPAY_COLLATERAL);
            std::vector<CTxOut> outputs(h == 2 ? 18 : 19, node.ToKey(DENOM));
            if (h == 2) outputs.push_back(node.ToKey(DENOM - 1));
            splits.push_back(node.Spend({node.FixtureCoinbase(h)}, outputs));
        }
        fundingBlock = node.MakeBlock(node.Tip(), splits);
        ASSERT_TRUE(ProcessNewBlock(Params(), &fundingBlock, true, nullptr, nullptr));
        ASSERT_EQ(node.Tip()->GetBlockHash(), fundingBlock.GetHash());
        for (const CMutableTransaction& split : splits) {
            for (uint32_t i = 0; i < split.vout.size(); ++i) {
                if (split.vout[i].nValue == DENOM) denomCoins.emplace_back(split.GetHash(), i);
            }
        }
        shortCoin = COutPoint(splits[1].GetHash(), 18);
    }

    // A collateral spending the coinbase of fixture block h, paying nFee.
    CTransaction Collateral(int h, CAmount nFee = CLOAKPAY_COLLATERAL, uint32_t nLockTime = 0) const
    {
        return CTransaction(node.Spend({node.FixtureCoinbase(h)},
                                       {CTxOut(node.FixtureCoinbaseValue(h) - nFee, FreshScript())},
                                       CTxIn::SEQUENCE_FINAL, 1, nLockTime));
    }

    // A wallet peer at an address of its own with a collateral (from a coinbase of its own) and
    // nCoins coins of DENOM.
    TestWallet& AddWallet(size_t nCoins = 2)
    {
        const int n = nWalletsMade++;
        TestWallet wallet;
        wallet.peer = &ConnectFully(100 + n, true, nodetest::PeerAt("10.0.1." + std::to_string(n + 1), 18444));
        wallet.txCollateral = Collateral(50 + n);
        for (size_t i = 0; i < nCoins; ++i) wallet.coins.push_back(TakeCoin());
        wallets.push_back(wallet);
        return wallets.back();
    }
    // The wallets leave the connection manager's list; the next ones start afresh.
    void ClearWallets()
    {
        LOCK(connman.cs_vNodes);
        for (const TestWallet& wallet : wallets) {
            connman.vNodes.erase(std::remove(connman.vNodes.begin(), connman.vNodes.end(), &wallet.peer->Node()),
                                 connman.vNodes.end());
        }
        wallets.clear();
    }
    COutPoint TakeCoin()
    {
        EXPECT_FALSE(denomCoins.empty());
        const COutPoint coin = denomCoins.back();
        denomCoins.pop_back();
        return coin;
    }

    // The entry of a wallet: its coins (of nDenom each) in, as many fresh outputs of nDenom out.
    static CNocMixEntry EntryOf(const TestWallet& wallet, CAmount nDenom = DENOM)
    {
        CNocMixEntry entry;
        for (const COutPoint& coin : wallet.coins) {
            entry.vecMixTxIn.emplace_back(CTxIn(coin), CScript());
            entry.vecTxOut.emplace_back(nDenom, FreshScript());
        }
        entry.txCollateral = wallet.txCollateral;
        return entry;
    }

    std::string Accept(TestWallet& wallet, int nDenom = DENOM_BITS)
    {
        return Receive(*wallet.peer, "nxa", static_cast<int32_t>(nDenom), wallet.txCollateral);
    }
    std::string SendEntry(TestWallet& wallet, const CNocMixEntry& entry) { return Receive(*wallet.peer, "nxi", entry); }
    std::string SendEntry(TestWallet& wallet) { return SendEntry(wallet, EntryOf(wallet)); }

    // The status updates the wallet was sent since the last read.
    static std::vector<StatusUpdate> StatusUpdates(TestWallet& wallet)
    {
        std::vector<StatusUpdate> updates;
        for (CDataStream& payload : p2ptest::PayloadsOf(wallet.peer->Sent(), "nxsu")) {
            updates.push_back(ReadStatus(payload));
        }
        return updates;
    }
    static StatusUpdate LastStatus(TestWallet& wallet)
    {
        const std::vector<StatusUpdate> updates = StatusUpdates(wallet);
        EXPECT_FALSE(updates.empty());
        return updates.empty() ? StatusUpdate() : updates.back();
    }

    // Three wallets admitted and the queue declared ready: ACCEPTING_ENTRIES.
    void FullSession(size_t nCoins = 2)
    {
        for (int i = 0; i < 3; ++i) {
            TestWallet& wallet = AddWallet(nCoins);
            Accept(wallet);
            ASSERT_EQ(LastStatus(wallet).nStatus, STATUS_ACCEPTED);
        }
        mixingServer.CheckForCompleteQueue(connman);
        ASSERT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
        for (TestWallet& wallet : wallets) wallet.peer->Sent();
    }
    // FullSession and every entry in: SIGNING, the final transaction returned.
    CMutableTransaction SigningSession(size_t nCoins = 2)
    {
        FullSession(nCoins);
        for (TestWallet& wallet : wallets) SendEntry(wallet);
        EXPECT_EQ(State(), POOL_STATE_SIGNING);
        for (TestWallet& wallet : wallets) wallet.peer->Sent();
        LOCK(mixingServer.cs_nocmix);
        return mixingServer.finalMutableTransaction;
    }

    // The wallet's inputs of the final transaction, signed as a wallet signs them.
    std::vector<CTxIn> Signatures(const TestWallet& wallet, CMutableTransaction txFinal,
                                  int nHashType = SIGHASH_ALL | SIGHASH_ANYONECANPAY) const
    {
        std::vector<CTxIn> signedIns;
        for (unsigned int i = 0; i < txFinal.vin.size(); ++i) {
            const COutPoint& prevout = txFinal.vin[i].prevout;
            if (std::find(wallet.coins.begin(), wallet.coins.end(), prevout) == wallet.coins.end()) continue;
            EXPECT_TRUE(SignSignature(signer.keystore, signer.key.script, txFinal, i, nHashType));
            signedIns.push_back(txFinal.vin[i]);
        }
        return signedIns;
    }

    static PoolState State()
    {
        LOCK(mixingServer.cs_nocmix);
        return mixingServer.nState;
    }
    static size_t CollateralCount()
    {
        LOCK(mixingServer.cs_nocmix);
        return mixingServer.vecSessionCollaterals.size();
    }
    static bool InPool(const CTransaction& tx) { return mempool.HasTransaction(tx.GetHash()); }

    mntest::TestMasternode me;
    nodetest::FixtureSigner signer;
    std::deque<TestWallet> wallets; // references stay valid as wallets are added
    CBlock fundingBlock; // holds the coins, at height 151
    std::vector<COutPoint> denomCoins;
    COutPoint shortCoin;
    int nWalletsMade = 0;
    int64_t nNowMillis = 1700000000000;
    std::deque<int> draws;
};

} // namespace cptest

#endif // ZORVANE_TEST_UNIT_CLOAKPAY_CLOAKPAY_SERVER_FIXTURE_H
