/*
 * Checks the two effects of relaying an item: which peers get its inventory in their outbox, and
 * which payload the relay map keeps under that inventory. The fixture puts nodes straight into a
 * connection manager's list, and the tests read the outboxes back. The relay map, the two lookup
 * hooks and the mock clock outlive a test, so transactions are made fresh each time, and the hooks
 * and clock are reset in TearDown.
 */
#include "net/connman.h"
#include "net/relay_map.h"
#include "net/relay_payload_sources.h"
#include "primitives/transaction.h"
#include "serialize/version.h"
#include "util/random.h"
#include "util/time.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A transaction of its own each call: the relay map is process-wide.
CTransaction NewTransaction()
{
    CMutableTransaction mtx;
    // The random lock time and value give each transaction its own hash, so entries left in the
    // map by other tests do not match.
    mtx.nLockTime = static_cast<uint32_t>(GetRand(1u << 30));
    mtx.vout.resize(1);
    mtx.vout[0].nValue = static_cast<CAmount>(GetRand(1000000));
    return CTransaction(mtx);
}

CDataStream Bytes(const std::string& text)
{
    CDataStream stream(SER_NETWORK, PROTOCOL_VERSION);
    stream.write(text.data(), text.size());
    return stream;
}

std::string Stored(const CInv& inv)
{
    CDataStream payload(SER_NETWORK, 0);
    // A marker instead of an empty string, so that a missing entry differs from an empty payload.
    if (!GetRelayMap().Find(inv, payload)) return "<none>";
    return payload.str();
}

class RelayTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        RegtestTest::SetUp();
        // A fixed clock lets the lifetime test step to the exact second.
        SetMockTime(1500000000);
    }
    void TearDown() override
    {
        {
            LOCK(connman.cs_vNodes);
            // The manager's list holds plain pointers to nodes owned by the fixture, so it is
            // emptied before anything is destroyed.
            connman.vNodes.clear();
        }
        // The hooks installed by a test may refer to its local variables, which are gone by now,
        // so no relay may run before they are removed.
        SetMixingBroadcastLookup(nullptr);
        SetTxLockRequestLookup(nullptr);
        SetMockTime(0);
        RegtestTest::TearDown();
    }
    // The fixture keeps ownership; the returned pointer is valid until the fixture is destroyed.
    CNode* Add(bool fRelay, int nVersion = PROTOCOL_VERSION)
    {
        nodes.push_back(nodetest::InboundNode());
        CNode* pnode = nodes.back().get();
        pnode->fRelayTransactions = fRelay;
        pnode->nPeerVersion = nVersion;
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(pnode);
        return pnode;
    }
    static std::vector<CInv> Outbox(CNode* pnode)
    {
        LOCK(pnode->cs_inventory);
        return pnode->vInvOutbox;
    }

    // Declared before connman, so the nodes are destroyed after the manager that points to them.
    std::vector<std::unique_ptr<CNode>> nodes;
    CConnman connman;
};

TEST_F(RelayTest, TransactionsGoToRelayingPeersWhoseFilterMatches)
{
    const CTransaction tx = NewTransaction();
    CNode* relaying = Add(true);
    CNode* silent = Add(false);
    CNode* unmatched = Add(true);
    CNode* matched = Add(true);
    // Nothing is inserted into this filter, so it matches no transaction, while the next peer's
    // filter gets the hash.
    unmatched->pBloomFilter = std::make_unique<CBloomFilter>(10, 0.0001, 7, BLOOM_UPDATE_NONE);
    matched->pBloomFilter = std::make_unique<CBloomFilter>(10, 0.0001, 7, BLOOM_UPDATE_NONE);
    matched->pBloomFilter->Insert(tx.GetHash());
    CNode* knows = Add(true);
    knows->MarkInventoryKnown(CInv(MSG_TX, tx.GetHash()));

    connman.RelayTx(tx);
    const std::vector<CInv> expected{CInv(MSG_TX, tx.GetHash())};
    EXPECT_EQ(Outbox(relaying), expected);
    EXPECT_EQ(Outbox(matched), expected);
    EXPECT_TRUE(Outbox(silent).empty());
    EXPECT_TRUE(Outbox(unmatched).empty());
    EXPECT_TRUE(Outbox(knows).empty());

    CDataStream serialized(SER_NETWORK, PROTOCOL_VERSION);
    serialized << tx;
    EXPECT_EQ(Stored(CInv(MSG_TX, tx.GetHash())), serialized.str());
}

TEST_F(RelayTest, ALockRequestOrAMixingBroadcastReplacesThePlainTransaction)
{
    const CTransaction locked = NewTransaction();
    const CTransaction mixed = NewTransaction();
    // Builds a lookup that knows a single hash. The payload pointer may be null, when the caller
    // asks only whether the item exists, so it is checked before writing.
    const auto holds = [](const uint256& hash, const std::string& text) {
        return [hash, text](const uint256& txHash, CDataStream* payload) {
            if (txHash != hash) return false;
            if (payload) payload->write(text.data(), text.size());
            return true;
        };
    };
    SetTxLockRequestLookup([&](const uint256& h, CDataStream* p) {
        // Knows both transactions, so "mixed" is found by both hooks and the test shows that the
        // mixing broadcast wins over the lock request.
        return holds(locked.GetHash(), "lock request")(h, p) || holds(mixed.GetHash(), "lock of mixed")(h, p);
    });
    SetMixingBroadcastLookup(holds(mixed.GetHash(), "broadcast"));
    CNode* peer = Add(true);

    connman.RelayTx(locked);
    connman.RelayTx(mixed);
    const std::vector<CInv> expected{CInv(MSG_TXLOCK_REQUEST, locked.GetHash()), CInv(MSG_NXTX, mixed.GetHash())};
    EXPECT_EQ(Outbox(peer), expected);
    EXPECT_EQ(Stored(expected[0]), "lock request");
    EXPECT_EQ(Stored(expected[1]), "broadcast");
    // The replacement is stored under its own inventory type, and nothing is kept under the plain
    // one.
    EXPECT_EQ(Stored(CInv(MSG_TX, locked.GetHash())), "<none>");
}

TEST_F(RelayTest, TheFirstPayloadStaysFifteenMinutes)
{
    const CTransaction tx = NewTransaction();
    const CInv inv(MSG_TX, tx.GetHash());
    CNode* peer = Add(true);
    connman.RelayTxPayload(tx, Bytes("first"));
    // Same inventory, different bytes: the stored payload stays, but the peer is still told again.
    connman.RelayTxPayload(tx, Bytes("second"));
    EXPECT_EQ(Stored(inv), "first");
    EXPECT_EQ(Outbox(peer).size(), 2u); // both announce

    // The map is cleaned by the next relay: at 900 seconds the entry is still due, after it gone.
    SetMockTime(1500000000 + RELAY_PAYLOAD_LIFETIME);
    connman.RelayTxPayload(NewTransaction(), Bytes("other"));
    EXPECT_EQ(Stored(inv), "first");
    // Stored at 1500000000, the entry survives the relay at 1500000900 and is dropped by the one
    // at 1500000901.
    SetMockTime(1500000000 + RELAY_PAYLOAD_LIFETIME + 1);
    connman.RelayTxPayload(NewTransaction(), Bytes("other"));
    EXPECT_EQ(Stored(inv), "<none>");

    // Or before, when its layer forgets the item.
    const CTransaction dropped = NewTransaction();
    connman.RelayTxPayload(dropped, Bytes("dropped"));
    GetRelayMap().Erase(CInv(MSG_TX, dropped.GetHash()));
    EXPECT_EQ(Stored(CInv(MSG_TX, dropped.GetHash())), "<none>");
}

TEST_F(RelayTest, InventoryGoesToPeersOfTheMinimumVersion)
{
    // Both peers have transaction relay off, yet the newer one is served below: this path looks at
    // the version and not at that flag.
    CNode* old = Add(false, 70206);
    CNode* current = Add(false, 70208);
    const CInv inv(MSG_SPORK, GetRandHash());
    connman.RelayInventory(inv, 70207);
    EXPECT_TRUE(Outbox(old).empty());
    EXPECT_EQ(Outbox(current), std::vector<CInv>{inv});
    connman.RelayInventory(inv, 70209);
    // Still the one entry from the first call, because 70208 is below the new minimum of 70209.
    EXPECT_EQ(Outbox(current).size(), 1u);
}

} // namespace
