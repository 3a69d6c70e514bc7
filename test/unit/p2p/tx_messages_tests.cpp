// "tx", "sx" and "nxtx" from peers over socket pairs into the pool of a node holding the regtest
// chain fixture: the relay gate, orphans and their resolution, rejects and penalties, and the
// SwiftLock and mixing checks with the defaults of a node without those layers and with test ones.
#include "p2p/tx_messages.h"

#include "chain/chain_settings.h"
#include "key/key.h"
#include "mempool/standardness.h"
#include "net/relay_payload_sources.h"
#include "p2p/mixing_broadcast.h"
#include "p2p/orphan_pool.h"
#include "p2p/swiftlock_hooks.h"
#include "p2p/validation_listener.h"
#include "textforms/message_signer.h"
#include "validation/mempool_accept.h"

#include "peer_intake_test_util.h"
#include "peer_messages_test_util.h"
#include "peer_node_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using p2ptest::Refused;
using p2ptest::WiredPeer;

class TxMessagesTest : public p2ptest::PeerNodeTest
{
protected:
    void TearDown() override
    {
        SetSwiftLockHooks(nullptr);
        SetMixingBroadcastHooks(nullptr);
        SetMixingBroadcastLookup(nullptr);
        PeerNodeTest::TearDown();
    }

    // Spends fixture coinbase h (or the outpoints given) to outputs of the given values.
    CMutableTransaction Pay(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values,
                            uint32_t nSequence = CTxIn::SEQUENCE_FINAL) const
    {
        std::vector<CTxOut> outputs;
        for (CAmount value : values) outputs.push_back(node.ToKey(value));
        return node.Spend(prevouts, outputs, nSequence);
    }
    CMutableTransaction PayCoinbase(int h, int nOutputs = 1, uint32_t nSequence = CTxIn::SEQUENCE_FINAL) const
    {
        const CAmount nEach = (node.FixtureCoinbaseValue(h) - 100000) / nOutputs;
        return Pay({node.FixtureCoinbase(h)}, std::vector<CAmount>(nOutputs, nEach), nSequence);
    }

    static bool Pooled(const CTransaction& tx) { return mempool.HasTransaction(tx.GetHash()); }
    static bool Orphaned(const CTransaction& tx)
    {
        LOCK(cs_main);
        return mapOrphans.count(tx.GetHash()) != 0;
    }
    static bool Rejected(const CTransaction& tx)
    {
        LOCK(cs_main);
        return recentRejects->Contains(tx.GetHash());
    }
    static bool Announced(WiredPeer& peer, const CTransaction& tx)
    {
        LOCK(peer->cs_inventory);
        for (const CInv& inv : peer->vInvOutbox) {
            if (inv.hash == tx.GetHash()) return true;
        }
        return false;
    }
    std::string Send(WiredPeer& peer, const CTransaction& tx, const std::string& command = "tx")
    {
        return Receive(peer, command, tx);
    }
};

TEST_F(TxMessagesTest, BlocksOnlyNodeReadsTransactionsOfWhitelistedPeersOnly)
{
    fWantTxRelay = false;
    WiredPeer& plain = ConnectRelaying(1);
    WiredPeer& whitelisted = ConnectRelaying(2);
    whitelisted->fWhitelistedPeer = true;

    // Not even read: a payload that does not parse draws no malformed reject.
    plain.Deliver("tx", Bytes{1, 2, 3});
    nodetest::NetLogCapture log;
    Turn(plain);
    EXPECT_NE(log.Finish().find("transaction sent in violation of protocol peer=1\n"), std::string::npos);
    EXPECT_TRUE(plain.Sent().empty());
    EXPECT_EQ(Score(1), 0);

    const CTransaction tx(PayCoinbase(1));
    Send(whitelisted, tx);
    EXPECT_TRUE(Pooled(tx));

    // Without "-whitelistrelay" a whitelisted peer is treated like any other.
    node.SetOptions({"-whitelistrelay=0"});
    const CTransaction other(PayCoinbase(2));
    Send(whitelisted, other);
    EXPECT_FALSE(Pooled(other));
}

TEST_F(TxMessagesTest, AcceptedTransactionIsRelayedAndAPooledOneOnlyRemembered)
{
    WiredPeer& sender = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);
    const CTransaction tx(PayCoinbase(1));
    Send(sender, tx);
    EXPECT_TRUE(Pooled(tx));
    EXPECT_TRUE(Announced(listener, tx));
    EXPECT_FALSE(Announced(sender, tx));
    EXPECT_GT(sender->nLastTxTime, 0);

    // Already pooled: remembered as refused, but nobody is told or blamed.
    WiredPeer& again = ConnectRelaying(3);
    Send(again, tx);
    EXPECT_TRUE(Rejected(tx));
    EXPECT_TRUE(again.Sent().empty());
    EXPECT_EQ(Score(3), 0);
}

TEST_F(TxMessagesTest, OrphanWaitsForItsParentAndIsRelayedWithIt)
{
    WiredPeer& sender = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);
    const CTransaction parent(PayCoinbase(1));
    const CTransaction child(Pay({COutPoint(parent.GetHash(), 0)}, {parent.vout[0].nValue - 100000}));
    const CTransaction grandchild(Pay({COutPoint(child.GetHash(), 0)}, {child.vout[0].nValue - 100000}));

    Send(sender, grandchild);
    Send(sender, child);
    EXPECT_TRUE(Orphaned(child));
    EXPECT_TRUE(Orphaned(grandchild));
    EXPECT_FALSE(Pooled(child));
    EXPECT_TRUE(sender.Sent().empty());

    Send(sender, parent);
    for (const CTransaction* tx : {&parent, &child, &grandchild}) {
        EXPECT_TRUE(Pooled(*tx));
        EXPECT_FALSE(Orphaned(*tx));
        EXPECT_TRUE(Announced(listener, *tx));
    }
    LOCK(cs_main);
    EXPECT_TRUE(mapOrphansByPrev.empty());
}

TEST_F(TxMessagesTest, InvalidOrphanPenalisesItsSenderAndItsOtherOrphansWait)
{
    // A replaceable parent, and an orphan that spends it and also what it spends: once the parent
    // is in the pool, that orphan spends a transaction it conflicts with (10 points).
    fEnableReplacement = true;
    const CTransaction parent(PayCoinbase(1, 2, CTxIn::SEQUENCE_FINAL - 2));
    const CTransaction invalid(
        Pay({COutPoint(parent.GetHash(), 0), node.FixtureCoinbase(1)}, {parent.vout[0].nValue}));
    // The orphans are tried in the order of their hashes: the valid one must come later.
    CTransaction valid;
    for (CAmount nFee = 100000; valid.IsNull() || !(invalid.GetHash() < valid.GetHash()); nFee++) {
        valid = CTransaction(Pay({COutPoint(parent.GetHash(), 1)}, {parent.vout[1].nValue - nFee}));
    }

    WiredPeer& a = ConnectRelaying(1);
    WiredPeer& b = ConnectRelaying(2);
    Send(a, invalid);
    Send(a, valid);
    ASSERT_TRUE(Orphaned(invalid));
    ASSERT_TRUE(Orphaned(valid));

    const std::string log = Send(b, parent);
    EXPECT_TRUE(Pooled(parent));
    EXPECT_EQ(Score(1), 10);
    EXPECT_EQ(Score(2), 0);
    EXPECT_FALSE(Orphaned(invalid));
    EXPECT_TRUE(Rejected(invalid));
    EXPECT_TRUE(Orphaned(valid));
    EXPECT_FALSE(Pooled(valid));
    // No reject goes to either peer for an orphan.
    EXPECT_TRUE(a.Sent().empty());
    EXPECT_TRUE(b.Sent().empty());
}

TEST_F(TxMessagesTest, RefusalsAreRejectedWithWireCodesAndScored)
{
    WiredPeer& peer = ConnectRelaying(1);
    CMutableTransaction noOutputs = PayCoinbase(1);
    noOutputs.vout.clear();
    const CTransaction invalid(noOutputs);
    const std::string log = Send(peer, invalid);
    EXPECT_NE(log.find(invalid.GetHash().ToString() + " from peer=1 was not accepted: bad-txns-vout-empty (code 16)\n"),
              std::string::npos);
    std::vector<CDataStream> payloads = p2ptest::PayloadsOf(peer.Sent(), "reject");
    ASSERT_EQ(payloads.size(), 1u);
    std::string strCommand, strReason;
    uint8_t nCode = 0;
    uint256 hash;
    payloads[0] >> strCommand >> nCode >> strReason >> hash;
    EXPECT_EQ(strCommand, "tx");
    EXPECT_EQ(nCode, REJECT_INVALID);
    EXPECT_EQ(strReason, "bad-txns-vout-empty");
    EXPECT_EQ(hash, invalid.GetHash());
    EXPECT_EQ(Score(1), 10);
    EXPECT_TRUE(Rejected(invalid));

    // A conflict with the pool (the node's own code 258, no score) is not for the wire.
    const CTransaction pooled(PayCoinbase(2));
    const CTransaction conflicting(PayCoinbase(2, 2));
    Send(peer, pooled);
    const std::string conflictLog = Send(peer, conflicting);
    EXPECT_NE(conflictLog.find("was not accepted: txn-mempool-conflict (code 258)"), std::string::npos);
    EXPECT_FALSE(Pooled(conflicting));
    EXPECT_TRUE(peer.Sent().empty());
    EXPECT_EQ(Score(1), 10);
    EXPECT_TRUE(Rejected(conflicting));
}

TEST_F(TxMessagesTest, OrphanPoolIsCutToItsLimit)
{
    node.SetOptions({"-maxorphantx=0"});
    WiredPeer& peer = ConnectRelaying(1);
    const CTransaction parent(PayCoinbase(1));
    const CTransaction orphan(Pay({COutPoint(parent.GetHash(), 0)}, {parent.vout[0].nValue - 100000}));
    const std::string log = Send(peer, orphan);
    EXPECT_NE(log.find("stored orphan tx " + orphan.GetHash().ToString()), std::string::npos);
    EXPECT_NE(log.find("mapOrphan overflow, removed 1 tx\n"), std::string::npos);
    EXPECT_FALSE(Orphaned(orphan));
}

TEST_F(TxMessagesTest, WhitelistedPeersTransactionsAreForceRelayedUnlessInvalid)
{
    WiredPeer& whitelisted = ConnectRelaying(1);
    whitelisted->fWhitelistedPeer = true;
    WiredPeer& listener = ConnectRelaying(2);
    const CTransaction tx(PayCoinbase(1));
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr));
    }
    CMutableTransaction noOutputs = PayCoinbase(2);
    noOutputs.vout.clear();
    const CTransaction invalid(noOutputs);
    const std::string text = Send(whitelisted, tx) + Send(whitelisted, invalid);
    EXPECT_NE(text.find("Force relaying tx " + tx.GetHash().ToString() + " from whitelisted peer=1\n"),
              std::string::npos);
    EXPECT_TRUE(Announced(listener, tx));
    EXPECT_NE(text.find("Not relaying invalid transaction " + invalid.GetHash().ToString() + " from whitelisted peer=1 ("),
              std::string::npos);
    EXPECT_FALSE(Announced(listener, invalid));
}

// SwiftLock that takes every request as a candidate and records what it is told.
class CandidateSwiftLock : public CSwiftLockHooks
{
public:
    bool ProcessTxLockRequest(const CTransaction&, CConnman&) override { return true; }
    void StoreAcceptedRequest(const CTransaction& request) override { accepted.push_back(request.GetHash()); }
    void StoreRejectedRequest(const CTransaction& request) override { rejected.push_back(request.GetHash()); }
    void DropRefusedRequest(const uint256& txHash) override { dropped.push_back(txHash); }
    void VoteForTxid(const uint256& txHash, CConnman&) override { votes.push_back(txHash); }

    std::vector<uint256> accepted, rejected, dropped, votes;
};

TEST_F(TxMessagesTest, LockRequestIsRefusedWithoutSwiftLock)
{
    WiredPeer& peer = ConnectRelaying(1);
    const CTransaction tx(PayCoinbase(1));
    const std::string log = Send(peer, tx, "sx");
    EXPECT_TRUE(Refused(log));
    EXPECT_FALSE(Pooled(tx));
    EXPECT_EQ(Score(1), 0);
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(TxMessagesTest, RefusedLockRequestIsKeptAndRelayedOnlyForAConflict)
{
    auto swiftLock = std::make_shared<CandidateSwiftLock>();
    SetSwiftLockHooks(swiftLock);
    WiredPeer& peer = ConnectRelaying(1);
    WiredPeer& listener = ConnectRelaying(2);

    const CTransaction accepted(PayCoinbase(1));
    Send(peer, accepted, "sx");
    EXPECT_TRUE(Pooled(accepted));
    EXPECT_EQ(swiftLock->accepted, std::vector<uint256>{accepted.GetHash()});
    EXPECT_EQ(swiftLock->votes, std::vector<uint256>{accepted.GetHash()});
    EXPECT_TRUE(Announced(listener, accepted));

    // A conflicting request with good scripts (score 0) competes for votes elsewhere.
    const CTransaction conflicting(PayCoinbase(1, 2));
    Send(peer, conflicting, "sx");
    EXPECT_FALSE(Pooled(conflicting));
    EXPECT_TRUE(Announced(listener, conflicting));

    // A conflicting one whose script fails: the pool stopped before the scripts, so they are run.
    CMutableTransaction badScript = PayCoinbase(1, 3);
    badScript.vin[0].scriptSig = CScript() << OP_0;
    const CTransaction spoilt(badScript);
    Send(peer, spoilt, "sx");
    EXPECT_FALSE(Announced(listener, spoilt));

    // Refusals of anything else, scored or not: a junk request too large for the pool, an invalid one.
    CMutableTransaction large = PayCoinbase(2);
    large.vout.push_back(node.ToKey(0));
    large.vout.back().scriptPubKey = CScript() << OP_RETURN << std::vector<unsigned char>(MAX_STANDARD_TX_SIZE, 1);
    const CTransaction junk(large);
    Send(peer, junk, "sx");
    EXPECT_FALSE(Announced(listener, junk));
    CMutableTransaction noOutputs = PayCoinbase(2);
    noOutputs.vout.clear();
    const CTransaction invalid(noOutputs);
    Send(peer, invalid, "sx");
    EXPECT_FALSE(Announced(listener, invalid));

    EXPECT_EQ(swiftLock->rejected, std::vector<uint256>{conflicting.GetHash()});
    EXPECT_EQ(swiftLock->dropped, (std::vector<uint256>{spoilt.GetHash(), junk.GetHash(), invalid.GetHash()}));
    EXPECT_EQ(Score(1), 10);
    std::vector<p2ptest::RejectFields> rejects = p2ptest::Rejects(peer.Sent());
    // The conflicts' code is the node's own, not for the wire.
    ASSERT_EQ(rejects.size(), 2u);
    EXPECT_EQ(rejects[0].strCommand, "sx");
}

// A masternode list of one masternode, and a mixing store that records what it is given.
class OneMasternode : public CMixingBroadcastHooks
{
public:
    bool CopyMasternode(const COutPoint& outpoint, CMasternodeMixingInfo& info) const override
    {
        if (outpoint != collateral) return false;
        info.fMixingTxAllowed = fAllowed;
        info.pubKeyMasternode = key.GetPubKey();
        return true;
    }
    void BlockMixingTx(const COutPoint& outpoint) override
    {
        if (outpoint == collateral) fAllowed = false;
    }
    void StoreNXTX(const CNocmixBroadcastTx& nxtx) override { stored.push_back(nxtx.tx.GetHash()); }

    COutPoint collateral{uint256S("c011a7e5a1"), 1};
    CKey key;
    bool fAllowed = true;
    std::vector<uint256> stored;
};

TEST_F(TxMessagesTest, MixingTransactionNeedsItsMasternodesAllowanceAndSignature)
{
    auto masternodes = std::make_shared<OneMasternode>();
    masternodes->key.MakeNewKey(true);
    CKey otherKey;
    otherKey.MakeNewKey(true);
    auto signedBy = [&](const CTransaction& tx, const CKey& key) {
        CNocmixBroadcastTx nxtx;
        nxtx.tx = tx;
        nxtx.vin = CTxIn(masternodes->collateral);
        nxtx.sigTime = GetTime();
        EXPECT_TRUE(CMessageSigner::SignMessage(nxtx.SignedText(), nxtx.vchSig, key));
        return nxtx;
    };
    WiredPeer& peer = ConnectRelaying(1);

    // Without a masternode list no masternode is known.
    const CTransaction first(PayCoinbase(1));
    EXPECT_TRUE(Refused(Receive(peer, "nxtx", signedBy(first, masternodes->key))));
    EXPECT_FALSE(Pooled(first));

    SetMixingBroadcastHooks(masternodes);
    EXPECT_TRUE(Refused(Receive(peer, "nxtx", signedBy(first, otherKey))));
    EXPECT_FALSE(Pooled(first));
    EXPECT_TRUE(masternodes->fAllowed);

    EXPECT_FALSE(Refused(Receive(peer, "nxtx", signedBy(first, masternodes->key))));
    EXPECT_TRUE(Pooled(first));
    EXPECT_EQ(masternodes->stored, std::vector<uint256>{first.GetHash()});
    EXPECT_FALSE(masternodes->fAllowed);
    {
        LOCK(mempool.cs);
        const auto delta = mempool.mapDeltas.find(first.GetHash());
        ASSERT_NE(delta, mempool.mapDeltas.end());
        EXPECT_EQ(delta->second.second, MIXING_TX_FEE_DELTA);
    }

    // Its allowance used up, the masternode's next one is dropped without a refusal.
    const CTransaction second(PayCoinbase(2));
    EXPECT_FALSE(Refused(Receive(peer, "nxtx", signedBy(second, masternodes->key))));
    EXPECT_FALSE(Pooled(second));

    // One the store already holds is skipped.
    masternodes->fAllowed = true;
    SetMixingBroadcastLookup([&](const uint256& hash, CDataStream*) { return hash == second.GetHash(); });
    EXPECT_FALSE(Refused(Receive(peer, "nxtx", signedBy(second, masternodes->key))));
    EXPECT_FALSE(Pooled(second));
    EXPECT_TRUE(masternodes->fAllowed);
    EXPECT_EQ(Score(1), 0);
}

} // namespace
