// A whole mixing session of the wallet's client against the node's own mixing server: the client
// denominates, starts a queue, sends its entry on the ready queue and signs the final transaction;
// every message between the two crosses a wire, the node playing the masternode for what the
// client sends and the wallet for what the server answers. Two more wallets, scripted, fill the
// session.
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/cloakpay_server.h"
#include "masternode/active_masternode.h"

#include "mixing_wallet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using cptest::D1;
using cptest::TestWallet;

constexpr int D1_BITS = 8;

class ClientSessionTest : public cptest::MixingWalletTest
{
protected:
    void SetUp() override
    {
        MixingWalletTest::SetUp();
        // The masternode the client finds listed is this node's server.
        {
            LOCK(localMasternode.cs);
            localMasternode.outpointCollateral = other.outpoint;
        }
        localMasternode.SetKeys(other.keyMasternode, other.pubKeyMasternode);
        clientPeer = &ConnectFully(9, true, nodetest::PeerAt("10.0.2.1", 18444));
    }

    // The commands the node sent on `from`, taken in again from `to`: as the masternode (the
    // client's messages) or as the wallet (the server's). The commands passed on.
    std::vector<std::string> Pass(p2ptest::WiredPeer& from, p2ptest::WiredPeer& to, bool fAsMasternode,
                                  const std::set<std::string>& commands, std::string* pLog = nullptr)
    {
        std::vector<std::string> passed;
        for (const p2ptest::SentMessage& msg : from.Sent()) {
            if (commands.count(msg.command) == 0) continue;
            passed.push_back(msg.command);
            fMasternodeMode = fAsMasternode;
            to.Deliver(msg.command, nodetest::Bytes(msg.payload.begin(), msg.payload.end()));
            p2ptest::PeerLogCapture log;
            Turn(to);
            const std::string strLog = log.Finish();
            fMasternodeMode = false;
            if (pLog != nullptr) *pLog += strLog;
        }
        return passed;
    }
    std::vector<std::string> ToServer() { return Pass(*masternodePeer, *clientPeer, true, {"nxa", "nxi", "nxs"}); }
    std::vector<std::string> ToClient(std::string* pLog = nullptr)
    {
        return Pass(*clientPeer, *masternodePeer, false, {"nxsu", "nxq", "nxf", "nxc"}, pLog);
    }
    // A message of a scripted wallet, taken in by the server.
    template <typename... Args>
    void AsMasternode(TestWallet& wallet, const std::string& command, const Args&... args)
    {
        fMasternodeMode = true;
        Receive(*wallet.peer, command, args...);
        fMasternodeMode = false;
    }

    // A wallet holding 5000000 pilts in one coin, and two scripted wallets with two coins of the
    // smallest denomination each; all confirmed.
    void Fund()
    {
        const CScript script = NewWalletScript();
        Pay(script, {5000000});
        CMutableTransaction split =
            node.Spend({node.FixtureCoinbase(40)}, std::vector<CTxOut>(4, node.ToKey(D1)));
        ConfirmInWallet({CTransaction(split)});
        for (int i = 0; i < 2; ++i) {
            TestWallet& wallet = AddWallet(0);
            wallet.coins = {COutPoint(split.GetHash(), 2 * i), COutPoint(split.GetHash(), 2 * i + 1)};
        }
    }

    // From a funded wallet to the client's signatures sent: SIGNING on both sides. Leaves the
    // client's entry in `entry`, its signatures in `sigs` and the final transaction in `txFinal`.
    void RunToSigning()
    {
        Fund();
        ASSERT_TRUE(mixingClient.DoAutomaticDenominating(connman)) << mixingClient.MixingStatus();
        ConfirmOwnSpends();
        ASSERT_TRUE(mixingClient.DoAutomaticDenominating(connman)) << mixingClient.MixingStatus();
        ASSERT_EQ(mixingClient.nState, POOL_STATE_QUEUE);
        ASSERT_EQ(mixingClient.nSessionDenom, D1_BITS);

        // The client's "nxa" opens the session; the server's answer gives the client its id.
        EXPECT_EQ(ToServer(), std::vector<std::string>{"nxa"});
        EXPECT_EQ(ToClient(), (std::vector<std::string>{"nxq", "nxsu"})) << "the queue announced, and accepted";
        ASSERT_NE(mixingClient.nSessionID, 0);
        {
            LOCK(mixingServer.cs_nocmix);
            EXPECT_EQ(mixingClient.nSessionID, mixingServer.nSessionID);
        }
        for (TestWallet& wallet : wallets) AsMasternode(wallet, "nxa", static_cast<int32_t>(D1_BITS), wallet.txCollateral);
        fMasternodeMode = true;
        mixingServer.CheckForCompleteQueue(connman);
        fMasternodeMode = false;

        // The ready queue makes the client send its entry, which the server accepts.
        poolBefore = ExternalPool();
        // The client's relay of the announcement it kept comes back first, and is known.
        EXPECT_EQ(ToClient(), (std::vector<std::string>{"nxq", "nxq"}));
        ASSERT_EQ(mixingClient.nState, POOL_STATE_ACCEPTING_ENTRIES) << mixingClient.MixingStatus();
        ASSERT_EQ(mixingClient.vecSessionEntries.size(), 1u);
        entry = mixingClient.vecSessionEntries[0];
        EXPECT_EQ(mixingClient.reservedKeys.Size(), entry.vecTxOut.size()) << "one key for each output";
        EXPECT_EQ(ToServer(), std::vector<std::string>{"nxi"});
        EXPECT_EQ(ToClient(), (std::vector<std::string>{"nxsu", "nxsu"})) << "to the sender, then to every entry";
        EXPECT_EQ(mixingClient.nEntriesCount, 1);
        EXPECT_TRUE(mixingClient.fEntryAccepted);

        // The last entry finalises: the client signs what the server sends.
        for (TestWallet& wallet : wallets) AsMasternode(wallet, "nxi", EntryOf(wallet, D1));
        {
            LOCK(mixingServer.cs_nocmix);
            ASSERT_EQ(mixingServer.nState, POOL_STATE_SIGNING);
            txFinal = mixingServer.finalMutableTransaction;
        }
        const std::vector<std::string> toClient = ToClient();
        EXPECT_NE(std::find(toClient.begin(), toClient.end(), "nxf"), toClient.end());
        ASSERT_EQ(mixingClient.nState, POOL_STATE_SIGNING);
        std::vector<CDataStream> signatures = p2ptest::PayloadsOf(masternodePeer->Sent(), "nxs");
        ASSERT_EQ(signatures.size(), 1u);
        signatures[0] >> sigs;
        fMasternodeMode = true;
        Receive(*clientPeer, "nxs", sigs);
        fMasternodeMode = false;
    }

    // The client's keys reserved for its entry's outputs: in the pool, or not, as asked.
    void ExpectOutputKeysInPool(bool fInPool)
    {
        const std::set<int64_t> pool = ExternalPool();
        size_t nReserved = 0;
        for (const int64_t nIndex : poolBefore) {
            if (pool.count(nIndex) == 0) ++nReserved;
        }
        EXPECT_EQ(nReserved, fInPool ? 0u : entry.vecTxOut.size());
        EXPECT_EQ(mixingClient.reservedKeys.Size(), 0u);
    }
    // Back to IDLE, nothing of the session left, the coins free again.
    void ExpectSessionReset()
    {
        LOCK(mixingClient.cs_nocmix);
        EXPECT_EQ(mixingClient.nState, POOL_STATE_IDLE);
        EXPECT_EQ(mixingClient.nSessionID, 0);
        EXPECT_EQ(mixingClient.nSessionDenom, 0);
        EXPECT_FALSE(mixingClient.infoMixingMasternode.fValid);
        EXPECT_TRUE(mixingClient.vecSessionEntries.empty());
        EXPECT_TRUE(mixingClient.vecLockedOutpoints.empty());
        EXPECT_EQ(mixingClient.nEntriesCount, 0);
        LOCK(pwalletMain->cs_wallet);
        for (const CMixTxIn& txin : entry.vecMixTxIn) {
            EXPECT_FALSE(pwalletMain->IsLockedCoin(txin.prevout.hash, txin.prevout.n));
        }
    }

    p2ptest::WiredPeer* clientPeer = nullptr;
    std::set<int64_t> poolBefore;
    CNocMixEntry entry;
    std::vector<CTxIn> sigs;
    CMutableTransaction txFinal;
};

TEST_F(ClientSessionTest, FromDenominatingToACommittedMix)
{
    RunToSigning();
    ASSERT_FALSE(HasFailure());

    // The signatures are the client's own inputs, and nothing else.
    std::vector<COutPoint> signedPrevouts;
    for (const CTxIn& txin : sigs) signedPrevouts.push_back(txin.prevout);
    std::vector<COutPoint> ownPrevouts;
    for (const CMixTxIn& txin : entry.vecMixTxIn) ownPrevouts.push_back(txin.prevout);
    std::sort(signedPrevouts.begin(), signedPrevouts.end());
    std::sort(ownPrevouts.begin(), ownPrevouts.end());
    EXPECT_EQ(signedPrevouts, ownPrevouts);
    {
        LOCK(pwalletMain->cs_wallet);
        for (const CMixTxIn& txin : entry.vecMixTxIn) {
            EXPECT_TRUE(pwalletMain->IsDenominated(txin.prevout)) << "the coins the client made itself";
        }
        for (const CTxOut& txout : entry.vecTxOut) EXPECT_EQ(pwalletMain->IsMineOutput(txout), OWN_SPENDABLE);
    }

    for (TestWallet& wallet : wallets) AsMasternode(wallet, "nxs", Signatures(wallet, txFinal));
    std::string strLog;
    EXPECT_EQ(ToClient(&strLog).back(), "nxc");
    EXPECT_NE(strLog.find("CompletedTransaction -- success"), std::string::npos) << strLog;

    // The server checked every signature and committed the mix they make, the client's among them.
    {
        LOCK(mixingServer.cs_nocmix);
        EXPECT_EQ(mixingServer.nState, POOL_STATE_IDLE);
    }
    CMutableTransaction txSigned = txFinal;
    std::vector<CTxIn> allSigs = sigs;
    for (const TestWallet& wallet : wallets) {
        for (const CTxIn& txin : Signatures(wallet, txFinal)) allSigs.push_back(txin);
    }
    for (const CTxIn& txin : allSigs) {
        for (CTxIn& finalIn : txSigned.vin) {
            if (finalIn.prevout == txin.prevout) finalIn.scriptSig = txin.scriptSig;
        }
    }
    EXPECT_TRUE(CCloakPay::FindNXTX(CTransaction(txSigned).GetHash()).IsSet());

    // Success keeps the keys the outputs pay to, and the next block is waited for.
    ExpectOutputKeysInPool(false);
    ExpectSessionReset();
    EXPECT_EQ(mixingClient.nLastSuccessHeight, mixingClient.nCachedBlockHeight.load());
    EXPECT_EQ(mixingClient.strLastPoolMessage, "Transaction created successfully.");
    EXPECT_TRUE(mixingClient.MustWaitForBlock());
}

TEST_F(ClientSessionTest, ACompletionWithAnErrorGivesTheKeysBack)
{
    RunToSigning();
    ASSERT_FALSE(HasFailure());
    int32_t nSession = 0;
    int nLastSuccess = 0;
    {
        LOCK(mixingClient.cs_nocmix);
        nSession = mixingClient.nSessionID;
        nLastSuccess = mixingClient.nLastSuccessHeight;
    }
    const std::string strLog =
        Receive(*masternodePeer, "nxc", nSession, static_cast<int32_t>(MSG_INVALID_TX));
    EXPECT_NE(strLog.find("CompletedTransaction -- error"), std::string::npos) << strLog;

    ExpectOutputKeysInPool(true);
    ExpectSessionReset();
    EXPECT_EQ(mixingClient.nLastSuccessHeight, nLastSuccess) << "no success recorded";
    EXPECT_EQ(mixingClient.strLastPoolMessage, CCloakPay::GetMessageByID(MSG_INVALID_TX));
}

TEST_F(ClientSessionTest, AFreshCollateralOutputWaitsForItsBlock)
{
    // Without a collateral output: the first step makes one, and sessions need not wait for a block.
    mixingClientSettings.fCloakPayMultiSession = true;
    Pay(NewWalletScript(), {D1, D1, D1 + CLOAKPAY_MAX_COLLATERAL});
    ASSERT_TRUE(mixingClient.DoAutomaticDenominating(connman)) << mixingClient.MixingStatus();
    ASSERT_TRUE(pwalletMain->HasCollateralInputs(false));

    // Masternodes check a collateral against their coins: one spending the output still in the
    // pool would be refused. The client waits instead.
    const std::set<int64_t> pool = ExternalPool();
    EXPECT_FALSE(mixingClient.DoAutomaticDenominating(connman));
    EXPECT_EQ(ExternalPool(), pool) << "no key used up on a collateral transaction";
    EXPECT_TRUE(ToServer().empty()) << "no \"nxa\" with a collateral the masternode must refuse";
    EXPECT_EQ(mixingClient.nState, POOL_STATE_IDLE);

    ConfirmOwnSpends();
    ASSERT_TRUE(mixingClient.DoAutomaticDenominating(connman)) << mixingClient.MixingStatus();
    EXPECT_EQ(ToServer(), std::vector<std::string>{"nxa"});
    std::string strLog;
    ToClient(&strLog);
    EXPECT_NE(strLog.find("set nSessionID"), std::string::npos) << "admitted: " << strLog;
    EXPECT_EQ(mixingClient.nState, POOL_STATE_QUEUE);
}

} // namespace
