// The vote file and the size-limited caches: duplicates, removal, eviction, stored forms.
#include "governance/governance_object.h"
#include "governance/limited_cache.h"
#include "governance/vote_file.h"

#include "serialize/arith_uint256.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

namespace {

// Drives a governance vote file and the caches through short fixed sequences and checks what each
// step leaves: counts, order, return values and what survives a stream. One helper fixes the
// parent hash and outcome, so votes differ by outpoint, time and signal, plus a signature where
// size matters. The stored-form tests read into another object, since limits and contents have to
// be right again after reading. The orphan vote tests derive their byte limits from the size of
// one well-formed item. Each test builds its own objects, so they can run in any order.
CGovernanceVote VoteOf(const COutPoint& outpoint, int64_t nTime, int32_t nSignal = VOTE_SIGNAL_FUNDING)
{
    CGovernanceVote vote(outpoint, uint256S("01"), nSignal, VOTE_OUTCOME_YES);
    // The time is part of a vote's identity: two votes of one masternode and signal that differ
    // only here have different hashes. Fixed times also make the expected order repeatable.
    vote.nTime = nTime;
    return vote;
}

// T needs a default constructor and both stream operators. The result starts as a default-made T,
// so a capacity or item found in it came from the stream.
template <typename T>
T RoundTrip(const T& value)
{
    CDataStream ss(SER_DISK, PROTOCOL_VERSION);
    ss << value;
    T read;
    ss >> read;
    // Leftover bytes would mean that reading and writing disagree about the layout. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(ss.empty());
    return read;
}

// AddVote does not look for duplicates, so the same vote added twice is listed twice. Copying and
// reading from a stream both drop the repeat, which is why the counts go from 2 to 1.
TEST(GovernanceVoteFile, DuplicateCountsTwiceUntilCopiedOrReloaded)
{
    CGovernanceVoteFile file;
    const CGovernanceVote vote = VoteOf(COutPoint(uint256S("a1"), 0), 100);
    file.AddVote(vote);
    file.AddVote(vote);
    EXPECT_EQ(file.GetVoteCount(), 2);
    EXPECT_EQ(file.ListVotes().size(), 2u);

    const CGovernanceVoteFile copy(file);
    EXPECT_EQ(copy.GetVoteCount(), 1);
    EXPECT_EQ(copy.ListVotes().size(), 1u);
    const CGovernanceVoteFile reloaded = RoundTrip(file);
    EXPECT_EQ(reloaded.GetVoteCount(), 1);
    EXPECT_TRUE(reloaded.ContainsVote(vote.GetHash()));
    // The source keeps its own list and index.
    EXPECT_EQ(file.GetVoteCount(), 2);
}

// Times 1 and 4 are funding votes of mnA, 2 and 5 those of mnB, and 3 is mnA's delete vote. The
// sweep drops 1 and 2; 3 stays although it is older than 4, because its signal is different.
TEST(GovernanceVoteFile, TheSupersededSweepKeepsTheNewestVoteOfEachMasternodeAndSignal)
{
    CGovernanceVoteFile file;
    // Both outpoints share a transaction hash and differ in the index alone, so a sweep that
    // grouped by hash would merge the two masternodes and leave too few votes.
    const COutPoint mnA(uint256S("a1"), 0);
    const COutPoint mnB(uint256S("a1"), 1);
    const CGovernanceVote oldest = VoteOf(mnA, 1);
    file.AddVote(oldest);
    file.AddVote(VoteOf(mnB, 2));
    file.AddVote(VoteOf(mnA, 3, VOTE_SIGNAL_DELETE));
    file.AddVote(VoteOf(mnA, 4));
    file.AddVote(VoteOf(mnB, 5));
    file.RemoveSupersededVotes();
    EXPECT_EQ(file.GetVoteCount(), 3);
    EXPECT_FALSE(file.ContainsVote(oldest.GetHash()));
    std::vector<int64_t> times;
    for (const CGovernanceVote& vote : file.ListVotes()) times.push_back(vote.GetTimestamp());
    EXPECT_EQ(times, (std::vector<int64_t>{5, 4, 3}));
}

TEST(GovernanceVoteFile, FindRemoveAndListNewestFirst)
{
    CGovernanceVoteFile file;
    const COutPoint mnA(uint256S("a1"), 0);
    const COutPoint mnB(uint256S("a1"), 1);
    file.AddVote(VoteOf(mnA, 1));
    file.AddVote(VoteOf(mnB, 2));
    file.AddVote(VoteOf(mnA, 3, VOTE_SIGNAL_DELETE));

    // Time 77 matches no stored vote, so the value shows whether FindVote wrote to its output: a
    // miss must leave it as it was, and a hit must turn 77 into 2.
    CGovernanceVote found = VoteOf(mnB, 77);
    const CGovernanceVote untouched = found;
    EXPECT_FALSE(file.FindVote(uint256S("ff"), found));
    EXPECT_TRUE(found == untouched);
    CGovernanceVote flagged = VoteOf(mnB, 2);
    ASSERT_TRUE(file.FindVote(flagged.GetHash(), found));
    EXPECT_EQ(found.nTime, 2);

    // Reloading must keep the order, newest first: times 3, 2, 1. A reader that added the votes in
    // the order they are stored, without regard to direction, could reverse them.
    const std::vector<CGovernanceVote> reloaded = RoundTrip(file).ListVotes();
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(reloaded[0].nTime, 3);
    EXPECT_EQ(reloaded[2].nTime, 1);

    // An outpoint without votes removes nothing. Removing mnA then takes both its votes, whatever
    // their signal, and leaves the vote of mnB, which has the same transaction hash.
    file.RemoveVotesOfMasternode(COutPoint(uint256S("a2"), 0));
    EXPECT_EQ(file.GetVoteCount(), 3);
    file.RemoveVotesOfMasternode(mnA);
    EXPECT_EQ(file.GetVoteCount(), 1);
    ASSERT_EQ(file.ListVotes().size(), 1u);
    EXPECT_EQ(file.ListVotes()[0].nTime, 2);
    EXPECT_FALSE(file.ContainsVote(VoteOf(mnA, 1).GetHash()));
}

// Capacity 0 means no limit. With capacity 2, writing key 1 again changes its value but not its
// age, so key 3 pushes out 1 and not 2. Code that relies on a rewrite to keep an entry alive would
// lose it.
TEST(LimitedCacheMap, EvictsTheOldestAndReplacesAKnownKeyInPlace)
{
    CLimitedCacheMap<int, std::string> unbounded(0);
    for (int i = 0; i < 100; i++) unbounded.Insert(i, "v");
    EXPECT_EQ(unbounded.Size(), 100u);

    CLimitedCacheMap<int, std::string> cache(2);
    cache.Insert(1, "one");
    cache.Insert(2, "two");
    cache.Insert(1, "uno");
    EXPECT_EQ(cache.Size(), 2u);
    std::string value;
    ASSERT_TRUE(cache.Get(1, value));
    EXPECT_EQ(value, "uno");
    // 1 kept its place as the oldest.
    cache.Insert(3, "three");
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_FALSE(cache.Contains(1));
    EXPECT_TRUE(cache.Contains(2));
    EXPECT_FALSE(cache.Get(1, value));
    // Erasing an unknown key is harmless. Erasing 2 leaves only 3, which makes room for 4 without
    // an eviction.
    cache.Erase(9);
    cache.Erase(2);
    EXPECT_EQ(cache.Size(), 1u);

    cache.Insert(4, "four");
    const auto reloaded = RoundTrip(cache);
    EXPECT_EQ(reloaded.GetMaxSize(), 2u);
    ASSERT_EQ(reloaded.Items().size(), 2u);
    // The front is the newest item and the back the oldest, and a reload keeps that order, so the
    // next eviction after a restart hits the same item. The key lookup must work again as well.
    EXPECT_EQ(reloaded.Items().front().first, 4);
    EXPECT_EQ(reloaded.Items().back().first, 3);
    EXPECT_TRUE(reloaded.Contains(3));
}

TEST(LimitedCacheMap, StoredSizeThatDiffersFromTheItemsTakesTheCount)
{
    CDataStream ss(SER_DISK, PROTOCOL_VERSION);
    // Written by hand: two 32-bit header numbers, then the item list with its own count. Neither 5
    // nor 9 matches the single item that follows, and the cache must report 1.
    ss << uint32_t{5} << uint32_t{9};
    WriteCompactSize(ss, 1);
    ss << int{7} << std::string("seven");
    CLimitedCacheMap<int, std::string> cache;
    ss >> cache;
    EXPECT_EQ(cache.Size(), 1u);
    cache.EvictOldest();
    // The second call finds the cache empty and must do nothing; the size stays 0 and does not
    // wrap below it.
    cache.EvictOldest();
    EXPECT_EQ(cache.Size(), 0u);
}

// The smaller limit wins, with 0 counting as no limit on either side: made with 10, a stored 5
// gives 5 and a stored 50 gives 10. Only when both are 0 does the cache stay unlimited.
TEST(LimitedCacheMap, TheCapacityMadeWithStaysTheUpperLimitOfAStoredOne)
{
    struct Case {
        uint32_t nMade;
        uint32_t nStored;
        uint32_t nRead;
    };
    const Case cases[] = {{10, 5, 5}, {10, 0, 10}, {10, 50, 10}, {0, 50, 50}, {0, 0, 0}};
    for (const Case& c : cases) {
        CDataStream ss(SER_DISK, PROTOCOL_VERSION);
        ss << CLimitedCacheMap<int, int>(c.nStored);
        CLimitedCacheMap<int, int> read(c.nMade);
        ss >> read;
        EXPECT_EQ(read.GetMaxSize(), c.nRead) << c.nMade << " " << c.nStored;
    }
}

using OrphanCache = CGovernanceObject::orphan_votes_t;

// A second vote under a held key is refused even with another signal and expiry. A full cache
// evicts before it looks for the key, so a refused insert can still cost an unrelated entry, as
// mnB's vote shows.
TEST(LimitedCacheMultiMap, OneVotePerKeyUnlessTheEvictionRemovedIt)
{
    const COutPoint mnA(uint256S("a1"), 0);
    const COutPoint mnB(uint256S("b1"), 0);
    OrphanCache cache(2);
    EXPECT_TRUE(cache.Insert(mnA, {VoteOf(mnA, 1), 10}));
    EXPECT_FALSE(cache.Insert(mnA, {VoteOf(mnA, 2, VOTE_SIGNAL_VALID), 99}));
    EXPECT_TRUE(cache.Insert(mnB, {VoteOf(mnB, 3), 10}));
    // Full: the oldest (mnA's) goes first, so mnA's new value is stored.
    EXPECT_TRUE(cache.Insert(mnA, {VoteOf(mnA, 4), 10}));
    EXPECT_EQ(cache.Size(), 2u);
    // Full again: the eviction drops mnB, mnA still holds one, so the result is false.
    EXPECT_FALSE(cache.Insert(mnA, {VoteOf(mnA, 5), 10}));
    EXPECT_EQ(cache.Size(), 1u);
    std::vector<vote_time_pair_t> values;
    cache.GetValues(mnB, values);
    EXPECT_TRUE(values.empty());
    cache.GetValues(mnA, values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first.nTime, 4);

    const OrphanCache reloaded = RoundTrip(cache);
    EXPECT_EQ(reloaded.Size(), 1u);
    EXPECT_TRUE(reloaded.HasKey(mnA));

    // The time and expiry given here differ from the stored 4 and 10, yet the entry goes, so an
    // erase does not need the exact stored value.
    cache.Erase(mnA, {VoteOf(mnA, 999), 0});
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(cache.HasKey(mnA));
}

// With plain integers one key can hold several values, and only an equal pair is refused. The
// fourth distinct pair, 2 and 21, exceeds the capacity of 3 and drops the oldest, 1 and 10, so key
// 1 keeps just 11.
TEST(LimitedCacheMultiMap, ValuesOfPlainKeysAndStoredOrder)
{
    CLimitedCacheMultiMap<int, int> cache(3);
    EXPECT_TRUE(cache.Insert(1, 10));
    EXPECT_TRUE(cache.Insert(1, 11));
    EXPECT_FALSE(cache.Insert(1, 10));
    EXPECT_TRUE(cache.Insert(2, 20));
    EXPECT_TRUE(cache.Insert(2, 21));
    EXPECT_EQ(cache.Size(), 3u);
    std::vector<int> values;
    cache.GetValues(1, values);
    EXPECT_EQ(values, std::vector<int>{11});
    const auto reloaded = RoundTrip(cache);
    ASSERT_EQ(reloaded.Items().size(), 3u);
    EXPECT_EQ(reloaded.Items().front().second, 21);
    EXPECT_EQ(reloaded.Items().back().second, 11);
}

// One orphan vote's stored form: the outpoint key, the vote (no script, a 65-byte signature) and
// its expiry time.
size_t OrphanItemSize()
{
    const COutPoint mn(uint256S("a1"), 0);
    CGovernanceVote vote = VoteOf(mn, 1);
    vote.vchSig.assign(65, 1);
    // Key and value are measured separately and added, which is how the cache counts its bytes:
    // three such items must give exactly three times this size.
    return GetSerializeSize(mn, SER_DISK, PROTOCOL_VERSION) +
           GetSerializeSize(vote_time_pair_t(vote, 10), SER_DISK, PROTOCOL_VERSION);
}

vote_time_pair_t SignedPair(const COutPoint& mn, int64_t nTime)
{
    CGovernanceVote vote = VoteOf(mn, nTime);
    vote.vchSig.assign(65, 1);
    return {vote, 10};
}

TEST(OrphanVoteCache, BoundedPerPeerAndInBytes)
{
    const size_t nItem = OrphanItemSize();
    // No limit on the number of items, room for three items in bytes, and at most two held votes
    // per peer.
    OrphanCache cache(0, 3 * nItem, 2);
    // Adding 1 keeps the hash of index 0 from being zero.
    const auto Mn = [](int i) { return COutPoint(ArithToUint256(arith_uint256(i + 1)), 0); };
    // Peer 7's share is two; the third waits for one of them to go.
    EXPECT_TRUE(cache.Insert(Mn(0), SignedPair(Mn(0), 1), 7));
    EXPECT_TRUE(cache.Insert(Mn(1), SignedPair(Mn(1), 2), 7));
    EXPECT_FALSE(cache.Insert(Mn(2), SignedPair(Mn(2), 3), 7));
    EXPECT_EQ(cache.PeerCount(7), 2u);
    cache.Erase(Mn(0), SignedPair(Mn(0), 0));
    EXPECT_EQ(cache.PeerCount(7), 1u);
    EXPECT_TRUE(cache.Insert(Mn(2), SignedPair(Mn(2), 3), 7));

    // The bytes hold three: a fourth (another peer's) pushes the oldest out, and with it a share.
    EXPECT_TRUE(cache.Insert(Mn(3), SignedPair(Mn(3), 4), 8));
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_TRUE(cache.Insert(Mn(4), SignedPair(Mn(4), 5), 8));
    EXPECT_EQ(cache.Size(), 3u);
    // The evicted item's bytes must be taken off again, or the total would drift upwards and the
    // cache would shrink over time.
    EXPECT_EQ(cache.Bytes(), 3 * nItem);
    EXPECT_FALSE(cache.HasKey(Mn(1)));
    EXPECT_EQ(cache.PeerCount(7), 1u);
    // Votes without a sender count against the bytes only.
    for (int i = 10; i < 20; i++) EXPECT_TRUE(cache.Insert(Mn(i), SignedPair(Mn(i), i)));
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.PeerCount(7), 0u);
    EXPECT_EQ(cache.PeerCount(8), 0u);
    // A vote larger than all the bytes is never kept.
    CGovernanceVote huge = VoteOf(Mn(30), 1);
    // The signature alone exceeds the room for three items. The refusal must come before any
    // eviction, since the three held votes are still there afterwards.
    huge.vchSig.assign(4 * nItem, 1);
    EXPECT_FALSE(cache.Insert(Mn(30), {huge, 10}));
    EXPECT_EQ(cache.Size(), 3u);
}

TEST(OrphanVoteCache, ReadingKeepsTheLayoutAndTheBounds)
{
    const size_t nItem = OrphanItemSize();
    const auto Mn = [](int i) { return COutPoint(ArithToUint256(arith_uint256(i + 1)), 0); };
    // Written by a cache without bounds: five votes, one with a script and one with a long
    // signature, and a capacity of none.
    OrphanCache unbounded(0);
    // The same container without the orphan limits, filled with the same pairs, serves as the
    // reference for the byte comparison below.
    CLimitedCacheMultiMap<COutPoint, vote_time_pair_t, VoteTimePairLess> plain(0);
    for (int i = 0; i < 5; i++) {
        vote_time_pair_t pair = SignedPair(Mn(i), i);
        // Items 1 and 3 are malformed in different ways. The cache without bounds accepts both, so
        // it is the bounded reader that has to leave them out.
        if (i == 1) pair.first.vinMasternode.scriptSig = CScript() << OP_TRUE;
        if (i == 3) pair.first.vchSig.assign(66, 1);
        ASSERT_TRUE(unbounded.Insert(Mn(i), pair));
        ASSERT_TRUE(plain.Insert(Mn(i), pair));
    }
    CDataStream ss(SER_DISK, PROTOCOL_VERSION);
    ss << unbounded;
    CDataStream ssPlain(SER_DISK, PROTOCOL_VERSION);
    ssPlain << plain;
    EXPECT_EQ(ss.str(), ssPlain.str()) << "the multimap's layout";

    // Read with room for two: the two newest well-formed stay, in their order, under the own capacity.
    OrphanCache bounded(10, 2 * nItem, 1);
    // The items arrive newest first as 4, 3, 2, 1, 0. Item 3 is skipped for its 66-byte signature
    // and must not use up room, so 4 and 2 fill the two places.
    ss >> bounded;
    ASSERT_EQ(bounded.Size(), 2u);
    EXPECT_EQ(bounded.Items().front().first, Mn(4));
    EXPECT_EQ(bounded.Items().back().first, Mn(2));
    EXPECT_EQ(bounded.GetMaxSize(), 10u);
    EXPECT_EQ(bounded.Bytes(), 2 * nItem);
    // Read votes have no sender: a peer's share is whole.
    EXPECT_TRUE(bounded.Insert(Mn(9), SignedPair(Mn(9), 9), 7));
    EXPECT_EQ(bounded.Size(), 2u);

    // A smaller stored capacity is kept; a larger one, or none, gives way to the own.
    const std::pair<uint32_t, uint32_t> capacities[] = {{5, 5}, {0, 10}, {50, 10}};
    for (const auto& [nStored, nRead] : capacities) {
        CDataStream stored(SER_DISK, PROTOCOL_VERSION);
        stored << OrphanCache(nStored);
        OrphanCache read(10);
        stored >> read;
        EXPECT_EQ(read.GetMaxSize(), nRead) << nStored;
    }
}

} // namespace
