/*
 * Checks the pool of orphan transactions through its global functions and its two global maps:
 * orphans by hash, and for each parent hash the set of orphans spending from it. The directed
 * tests pin down the size bound, duplicates, the parent index, eviction and erasure by peer. The
 * random test mixes these operations and compares both maps with a plain model after every step.
 * Since the maps outlive a test, the fixture resets them before and after each one.
 */
#include "p2p/orphan_pool.h"

#include "chain/chainstate_globals.h"
#include "p2p/peer_logic_reset.h"
#include "serialize/version.h"

#include "chain/db_test_util.h"
#include "chain/tx_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

using chaintest::MakeTx;
using chaintest::TestHash;

class OrphanPoolTest : public testing::Test
{
protected:
    void SetUp() override { ResetPeerLogicState(); }
    void TearDown() override { ResetPeerLogicState(); }
};

// A transaction spending (parent, n) for each n, of exactly nSize serialized bytes when nSize is
// given (the input script is padded).
CTransaction Spending(const uint256& parent, const std::vector<uint32_t>& outputs, size_t nSize = 0)
{
    std::vector<COutPoint> prevouts;
    for (uint32_t n : outputs) prevouts.emplace_back(parent, n);
    CMutableTransaction tx = MakeTx(prevouts, {1});
    if (nSize != 0) {
        for (size_t pad = 0; GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION) < nSize; pad++) {
            const std::vector<unsigned char> script(pad, OP_TRUE);
            tx.vin[0].scriptSig = CScript(script.begin(), script.end());
        }
        // The size does not grow evenly: going from 252 to 253 script bytes widens the length
        // prefix from one byte to three, so that step adds three bytes and could jump over nSize.
        EXPECT_EQ(GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION), nSize);
    }
    return CTransaction(tx);
}

// The parent index as the orphans themselves define it.
std::map<uint256, std::set<uint256>> IndexFromOrphans()
{
    std::map<uint256, std::set<uint256>> index;
    for (const auto& [hash, entry] : mapOrphans) {
        // operator[] creates a key only as a hash goes in, and the set keeps two inputs from one
        // parent as one entry.
        for (const CTxIn& txin : entry.tx.vin) index[txin.prevout.hash].insert(hash);
    }
    return index;
}

} // namespace

TEST_F(OrphanPoolTest, SizeBoundIsInclusive)
{
    const CTransaction fits = Spending(TestHash(1), {0}, MAX_ORPHAN_TX_SIZE);
    // The log below gives this one as 5001 bytes, so the bound is 5000 and a transaction of
    // exactly that size still fits.
    const CTransaction large = Spending(TestHash(2), {0}, MAX_ORPHAN_TX_SIZE + 1);

    dbtest::DebugCategories categories({"mempool"});
    LogCapture log;
    EXPECT_TRUE(AddOrphan(fits, 1));
    EXPECT_FALSE(AddOrphan(large, 1));
    const std::string text = log.Finish();

    EXPECT_EQ(mapOrphans.size(), 1u);
    EXPECT_TRUE(mapOrphans.count(fits.GetHash()));
    EXPECT_EQ(mapOrphansByPrev.size(), 1u);
    EXPECT_EQ(CountOf(text, "stored orphan tx " + fits.GetHash().ToString() + " (mapsz 1 prevsz 1)\n"), 1u);
    EXPECT_EQ(CountOf(text, "ignoring large orphan tx (size: 5001, hash: " + large.GetHash().ToString() + ")\n"),
              1u);
}

TEST_F(OrphanPoolTest, DuplicateKeepsItsFirstSender)
{
    const CTransaction tx = Spending(TestHash(1), {0});
    EXPECT_TRUE(AddOrphan(tx, 1));
    EXPECT_FALSE(AddOrphan(tx, 2));
    EXPECT_EQ(mapOrphans.at(tx.GetHash()).nFromPeer, 1);

    // Peer 2 offered the transaction too but was not recorded as its sender, so its departure must
    // leave the orphan in place; peer 1's takes it.
    EraseOrphansFromPeer(2);
    EXPECT_EQ(mapOrphans.size(), 1u);
    EraseOrphansFromPeer(1);
    EXPECT_TRUE(mapOrphans.empty());
    EXPECT_TRUE(mapOrphansByPrev.empty());
}

TEST_F(OrphanPoolTest, ParentIndexFollowsEveryInput)
{
    const uint256 parent = TestHash(1);
    // Two outputs of one parent: one key, the orphan in its set once; erasing takes the key.
    const CTransaction both = Spending(parent, {0, 1});
    EXPECT_TRUE(AddOrphan(both, 1));
    EXPECT_EQ(mapOrphansByPrev.size(), 1u);
    EXPECT_EQ(mapOrphansByPrev.at(parent), std::set<uint256>{both.GetHash()});
    EraseOrphan(both.GetHash());
    EXPECT_TRUE(mapOrphansByPrev.empty());

    // Two orphans of one parent: erasing one leaves the other under the key.
    const CTransaction first = Spending(parent, {0});
    const CTransaction second = Spending(parent, {1});
    EXPECT_TRUE(AddOrphan(first, 1));
    EXPECT_TRUE(AddOrphan(second, 2));
    EraseOrphan(first.GetHash());
    EXPECT_EQ(mapOrphansByPrev.at(parent), std::set<uint256>{second.GetHash()});

    // Unknown hashes change nothing.
    EraseOrphan(TestHash(999));
    EXPECT_EQ(mapOrphans.size(), 1u);
}

TEST_F(OrphanPoolTest, LimitEvictsDownToTheBound)
{
    // A different parent for each makes ten different hashes, so no addition is refused as a
    // duplicate.
    for (uint32_t i = 0; i < 10; i++) ASSERT_TRUE(AddOrphan(Spending(TestHash(i), {0}), 1));
    EXPECT_EQ(LimitOrphans(10), 0u);
    EXPECT_EQ(LimitOrphans(100), 0u);
    // Ten held, seven allowed: three go. The return value is the number evicted, so the later
    // limit of 0 reports the remaining seven.
    EXPECT_EQ(LimitOrphans(7), 3u);
    EXPECT_EQ(mapOrphans.size(), 7u);
    EXPECT_EQ(LimitOrphans(0), 7u);
    EXPECT_TRUE(mapOrphans.empty());
    EXPECT_TRUE(mapOrphansByPrev.empty());
}

TEST_F(OrphanPoolTest, PeerErasureLogsOnlyWhatItErased)
{
    EXPECT_TRUE(AddOrphan(Spending(TestHash(1), {0}), 3));
    EXPECT_TRUE(AddOrphan(Spending(TestHash(2), {0}), 3));
    EXPECT_TRUE(AddOrphan(Spending(TestHash(3), {0}), 4));

    dbtest::DebugCategories categories({"mempool"});
    LogCapture log;
    // Peer 5 holds nothing and must log no line, which the single "Erased " counted below
    // confirms.
    EraseOrphansFromPeer(5);
    EraseOrphansFromPeer(3);
    const std::string text = log.Finish();
    EXPECT_EQ(CountOf(text, "Erased "), 1u);
    EXPECT_EQ(CountOf(text, "Erased 2 orphan tx from peer 3\n"), 1u);
    EXPECT_EQ(mapOrphans.size(), 1u);
    EXPECT_EQ(mapOrphans.begin()->second.nFromPeer, 4);
}

// Random additions, erasures, peer departures and limits against a plain model: the pool holds
// exactly what the model says (eviction may only take away), and the parent index always equals
// the index rebuilt from the orphans, with no empty set.
TEST_F(OrphanPoolTest, RandomOperationsKeepBothMapsConsistent)
{
    // The fixed seed repeats the same run, so the step number in a failure message can be reached
    // again.
    std::mt19937 rng(7);
    std::map<uint256, NodeId> model;
    std::vector<CTransaction> made;
    for (int step = 0; step < 3000; step++) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (op < 5) {
            // Mostly a new orphan over one to three outputs of twenty parents; now and then one
            // made before, from whichever peer.
            CTransaction tx;
            if (made.empty() || op < 4) {
                std::vector<COutPoint> prevouts;
                const int nInputs = std::uniform_int_distribution<int>(1, 3)(rng);
                for (int i = 0; i < nInputs; i++) {
                    prevouts.emplace_back(TestHash(std::uniform_int_distribution<uint32_t>(0, 19)(rng)),
                                          std::uniform_int_distribution<uint32_t>(0, 2)(rng));
                }
                // The step number as output value gives each new transaction its own hash, even
                // when the drawn outputs repeat an earlier choice.
                tx = CTransaction(MakeTx(prevouts, {step}));
            } else {
                tx = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
            }
            const NodeId peer = std::uniform_int_distribution<NodeId>(0, 4)(rng);
            // Asked of the model, not of made: a transaction erased or evicted since then counts
            // as new again and belongs to the peer now offering it.
            const bool fNew = !model.count(tx.GetHash());
            EXPECT_EQ(AddOrphan(tx, peer), fNew);
            if (fNew) model[tx.GetHash()] = peer;
            made.push_back(tx);
        } else if (op < 7 && !made.empty()) {
            const uint256 hash = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)].GetHash();
            EraseOrphan(hash);
            model.erase(hash);
        } else if (op < 8) {
            // Reached by operation 7, and also by 5 and 6 while nothing has been made yet.
            const NodeId peer = std::uniform_int_distribution<NodeId>(0, 4)(rng);
            EraseOrphansFromPeer(peer);
            for (auto it = model.begin(); it != model.end();) {
                it = it->second == peer ? model.erase(it) : std::next(it);
            }
        } else {
            const unsigned int nMax = std::uniform_int_distribution<unsigned int>(0, 30)(rng);
            const size_t nBefore = mapOrphans.size();
            const unsigned int nEvicted = LimitOrphans(nMax);
            EXPECT_EQ(mapOrphans.size(), std::min<size_t>(nBefore, nMax));
            EXPECT_EQ(nEvicted, nBefore - mapOrphans.size());
            // The model cannot predict which orphans are evicted, so it drops whatever the pool no
            // longer holds; how many went was checked just above.
            for (auto it = model.begin(); it != model.end();) {
                it = mapOrphans.count(it->first) ? std::next(it) : model.erase(it);
            }
        }

        ASSERT_EQ(mapOrphans.size(), model.size()) << "step " << step;
        // With the sizes equal, finding each model hash in the pool also proves that the pool
        // holds nothing else.
        for (const auto& [hash, peer] : model) ASSERT_EQ(mapOrphans.at(hash).nFromPeer, peer);
        ASSERT_EQ(mapOrphansByPrev, IndexFromOrphans()) << "step " << step;
    }
}
