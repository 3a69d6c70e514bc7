/*
 * Checks when an announced item counts as already known and so need not be requested. Known asks
 * AlreadyHaveInventory under cs_main, while the tests fill its sources in turn: the recent
 * rejects, the pool, the orphans, the cached coins, the block index, the stores and the mixing
 * lookup. Much of that state is global, so the fixture builds a short active chain for each test
 * and clears what the tests installed afterwards.
 */
#include "p2p/already_have.h"

#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "net/relay_payload_sources.h"
#include "p2p/inventory_stores.h"
#include "p2p/orphan_pool.h"
#include "p2p/validation_listener.h"

#include "chain/chain_globals_test_util.h"
#include "chain/tx_test_util.h"
#include "mempool/mempool_test_util.h"
#include "peer_logic_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using chaintest::TestHash;

class AlreadyHaveTest : public p2ptest::PeerLogicTest
{
protected:
    void SetUp() override
    {
        PeerLogicTest::SetUp();
        listener = std::make_unique<PeerLogicValidation>(&connman);
        chain = active.Activate(5);
    }
    void TearDown() override
    {
        // Installed stores and lookups are dropped first, and the listener, which was given the
        // address of connman, goes before the base class tears down.
        SetInventoryStores(nullptr);
        SetMixingBroadcastLookup(nullptr);
        mempool.Clear();
        pcoinsTip.reset();
        listener.reset();
        PeerLogicTest::TearDown();
    }

    // Takes cs_main for a single question, so the tests lock it themselves only where they touch
    // the guarded globals directly.
    static bool Known(int type, const uint256& hash)
    {
        LOCK(cs_main);
        return AlreadyHaveInventory(CInv(type, hash));
    }

    std::unique_ptr<PeerLogicValidation> listener;
    chaintest::ActiveChainFixture active;
    std::vector<CBlockIndex*> chain;
};

// Stores that know the hashes given to them, and answer a governance item once.
class FakeStores : public CInventoryStores
{
public:
    bool KnowsHash(const uint256& hash) const override { return known.count(hash); }
    bool KnowsSpork(const uint256& hash) const override { return known.count(hash); }
    bool KnowsPaymentVote(const uint256& hash) const override { return known.count(hash); }
    bool HasPayeesForHeight(int nHeight) const override { return nHeight == nPayeeHeight; }
    bool KnowsAnnouncement(const uint256& hash) const override { return known.count(hash); }
    bool KnowsPing(const uint256& hash) const override { return known.count(hash); }
    bool KnowsVerification(const uint256& hash) const override { return known.count(hash); }
    bool IsUnderRecovery(const uint256& hash) const override { return recovering.count(hash); }
    // Insertion succeeds only the first time, so the first question asks for the item and later
    // ones do not. The key is the hash alone, so an object and a vote with the same hash would
    // count as one.
    bool ConfirmInventoryRequest(const CInv& inv) override { return requested.insert(inv.hash).second; }

    // Shared by the Knows methods, so one hash put here is known under each of the types they
    // answer for.
    std::set<uint256> known;
    std::set<uint256> recovering;
    std::set<uint256> requested;
    // Matches no block height, so no payment block is known until a test sets it.
    int nPayeeHeight = -1;
};

} // namespace

TEST_F(AlreadyHaveTest, ARejectHoldsUntilTheTipChanges)
{
    const uint256 hash = TestHash(1);
    EXPECT_FALSE(Known(MSG_TX, hash)); // binds the rejects to this tip
    {
        LOCK(cs_main);
        recentRejects->Insert(hash);
    }
    EXPECT_TRUE(Known(MSG_TX, hash));
    // Asked twice because a lookup must not use up the reject.
    EXPECT_TRUE(Known(MSG_TX, hash));

    // Extends the chain by one block. The next question notices the changed tip, drops the old
    // rejects and records the new tip's hash, which is why Known must run before hashRejectsTip is
    // checked.
    chainActive.SetTip(active.tree.Add(chain.back()));
    EXPECT_FALSE(Known(MSG_TX, hash));
    LOCK(cs_main);
    EXPECT_EQ(hashRejectsTip, chainActive.Tip()->GetBlockHash());
}

TEST_F(AlreadyHaveTest, TransactionsInThePoolOrAmongTheOrphans)
{
    const CMutableTransaction pooled = mempooltest::AddTx(
        mempool, chaintest::MakeTx({COutPoint(TestHash(1), 0)}, {1000}), mempooltest::EntryBuilder());
    // Goes only into the orphan pool, so each of the two transactions can be known through one
    // source alone.
    const CTransaction orphan(chaintest::MakeTx({COutPoint(TestHash(2), 0)}, {1000}));
    {
        LOCK(cs_main);
        AddOrphan(orphan, 1);
    }
    EXPECT_TRUE(Known(MSG_TX, pooled.GetHash()));
    EXPECT_TRUE(Known(MSG_TX, orphan.GetHash()));
    EXPECT_FALSE(Known(MSG_TX, TestHash(3)));
}

TEST_F(AlreadyHaveTest, ConfirmedTransactionsByTheirFirstTwoCachedOutputs)
{
    // Lives only as long as the test body, whereas pcoinsTip is reset in TearDown, so the cache
    // must not be read or flushed in between.
    chaintest::TestCoinsView coins;
    pcoinsTip = std::make_unique<CCoinsViewCache>(&coins.base);
    const Coin coin(CTxOut(1000, chaintest::TrueScript()), 1, false);
    pcoinsTip->AddCoin(COutPoint(TestHash(10), 0), Coin(coin), false);
    pcoinsTip->AddCoin(COutPoint(TestHash(11), 1), Coin(coin), false);
    // A coin that is in the cache but at an output index that is not looked at, so the transaction
    // counts as unknown.
    pcoinsTip->AddCoin(COutPoint(TestHash(12), 2), Coin(coin), false);
    pcoinsTip->AddCoin(COutPoint(TestHash(13), 0), Coin(coin), false);
    pcoinsTip->SpendCoin(COutPoint(TestHash(13), 0));

    EXPECT_TRUE(Known(MSG_TX, TestHash(10)));
    EXPECT_TRUE(Known(MSG_TX, TestHash(11)));
    EXPECT_FALSE(Known(MSG_TX, TestHash(12))); // only outputs 0 and 1 are tried
    EXPECT_FALSE(Known(MSG_TX, TestHash(13))); // spent
}

TEST_F(AlreadyHaveTest, BlocksByTheBlockIndex)
{
    EXPECT_TRUE(Known(MSG_BLOCK, chain[3]->GetBlockHash()));
    EXPECT_FALSE(Known(MSG_BLOCK, TestHash(1)));
    // Filtered blocks are never requested by announcement.
    EXPECT_TRUE(Known(MSG_FILTERED_BLOCK, TestHash(1)));
}

TEST_F(AlreadyHaveTest, StoresWithNothingInThemByType)
{
    const uint256 hash = TestHash(5);
    // Runs past both ends of the known types, with no stores installed. Kinds that cannot be
    // requested answer true, and so do governance items; the rest answer false, so they would be
    // fetched.
    for (int type = -1; type <= 21; type++) {
        const bool fUnknownKind = type <= 0 || type == MSG_FILTERED_BLOCK || (type >= 9 && type <= 13) || type > 19;
        const bool fGovernance = type == MSG_GOVERNANCE_OBJECT || type == MSG_GOVERNANCE_OBJECT_VOTE;
        if (type == MSG_TX || type == MSG_BLOCK) continue;
        EXPECT_EQ(Known(type, hash), fUnknownKind || fGovernance) << "type " << type;
    }
}

TEST_F(AlreadyHaveTest, StoresAnswerTheirOwnTypes)
{
    auto stores = std::make_shared<FakeStores>();
    const uint256 known = TestHash(1);
    const uint256 unknown = TestHash(2);
    stores->known = {known};
    SetInventoryStores(stores);
    for (int type : {MSG_TXLOCK_REQUEST, MSG_TXLOCK_VOTE, MSG_SPORK, MSG_MASTERNODE_PAYMENT_VOTE,
                     MSG_MASTERNODE_ANNOUNCE, MSG_MASTERNODE_PING, MSG_MASTERNODE_VERIFY}) {
        EXPECT_TRUE(Known(type, known)) << "type " << type;
        EXPECT_FALSE(Known(type, unknown)) << "type " << type;
    }

    // An announcement under recovery is fetched again.
    stores->recovering = {known};
    EXPECT_FALSE(Known(MSG_MASTERNODE_ANNOUNCE, known));

    // A payment block: a known block whose height has payees.
    stores->nPayeeHeight = 4;
    EXPECT_TRUE(Known(MSG_MASTERNODE_PAYMENT_BLOCK, chain[4]->GetBlockHash()));
    EXPECT_FALSE(Known(MSG_MASTERNODE_PAYMENT_BLOCK, chain[3]->GetBlockHash()));
    EXPECT_FALSE(Known(MSG_MASTERNODE_PAYMENT_BLOCK, unknown));

    // Governance: requested once, then known.
    EXPECT_FALSE(Known(MSG_GOVERNANCE_OBJECT, unknown));
    EXPECT_TRUE(Known(MSG_GOVERNANCE_OBJECT, unknown));
    // Uses the other hash because the fake has already recorded the first as requested. It is in
    // the known set and still answers false, so governance items go by the request record alone.
    EXPECT_FALSE(Known(MSG_GOVERNANCE_OBJECT_VOTE, known));

    // Mixing broadcasts come from the connection manager's lookup.
    EXPECT_FALSE(Known(MSG_NXTX, known));
    // Only the hash is compared; the stream argument is ignored, since the question is whether the
    // broadcast exists, not what it holds.
    SetMixingBroadcastLookup([known](const uint256& hash, CDataStream*) { return hash == known; });
    EXPECT_TRUE(Known(MSG_NXTX, known));
    EXPECT_FALSE(Known(MSG_NXTX, unknown));
}
