/*
 * Checks that a cache of masternode ranks gives the same answers as the registry that ranks the
 * list directly. Each test lists fresh entries through the fixture, asks the cache for a rank and
 * compares it with the registry's own result for the same height and protocol minimum. The cache's
 * counters then show whether an answer came from a stored ranking or a new one, and how many
 * rankings it holds.
 */
#include "masternode/voter_rank_cache.h"

#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class VoterRankCacheTest : public mntest::MasternodeTest
{
protected:
    std::vector<mntest::TestMasternode> List(int n)
    {
        std::vector<mntest::TestMasternode> listed;
        for (int i = 0; i < n; i++) {
            listed.push_back(MakeMasternode());
            ListEntry(listed.back(), GetNetworkAdjustedTime() - 3600, 0);
        }
        return listed;
    }
    // The rank starts at -1, so an entry the registry does not rank compares equal to the -1 that
    // a test expects for a refusal.
    static int RankOf(const mntest::TestMasternode& mn, int nHeight)
    {
        int nRank = -1;
        masternodeRegistry.GetMasternodeRank(mn.outpoint, nRank, nHeight, SWIFTLOCK_MIN_PROTOCOL);
        return nRank;
    }
    // Passes the same protocol minimum as RankOf; with a different one the two rankings could
    // cover different entries.
    bool CachedRank(const mntest::TestMasternode& mn, int nHeight, int& nRank)
    {
        return cache.GetRank(masternodeRegistry, mn.outpoint, nHeight, SWIFTLOCK_MIN_PROTOCOL, nRank);
    }

    // GoogleTest builds a new fixture object for each test, so the rankings counted in one test
    // don't carry over to the next.
    CVoterRankCache cache;
};

TEST_F(VoterRankCacheTest, OneRankingPerHeightAndListGivesTheListsOwnRanks)
{
    std::vector<mntest::TestMasternode> listed = List(4);
    const int nHeight = TipHeight() - 20;
    // Three passes over four entries ask 12 questions, yet the count below must be 1.
    for (int nCopy = 0; nCopy < 3; nCopy++) {
        for (const mntest::TestMasternode& mn : listed) {
            int nRank = -1;
            ASSERT_TRUE(CachedRank(mn, nHeight, nRank));
            EXPECT_EQ(RankOf(mn, nHeight), nRank);
        }
    }
    EXPECT_EQ(1u, cache.RankingsMade()) << "every vote of that height shares one ranking";

    int nRank = -1;
    ASSERT_TRUE(CachedRank(listed[0], nHeight + 1, nRank));
    EXPECT_EQ(RankOf(listed[0], nHeight + 1), nRank);
    EXPECT_EQ(2u, cache.RankingsMade());

    // A new entry changes the ranks: the next question ranks the list again.
    listed.push_back(List(1)[0]);
    ASSERT_TRUE(CachedRank(listed.back(), nHeight, nRank));
    EXPECT_EQ(RankOf(listed.back(), nHeight), nRank);
    for (const mntest::TestMasternode& mn : listed) {
        ASSERT_TRUE(CachedRank(mn, nHeight, nRank));
        EXPECT_EQ(RankOf(mn, nHeight), nRank);
    }
    // Five entries were asked at nHeight but only one ranking was added: 2 + 1 = 3.
    EXPECT_EQ(3u, cache.RankingsMade());

    cache.Clear();
    ASSERT_TRUE(CachedRank(listed[0], nHeight, nRank));
    // Clear drops the rankings but not the count, which goes on from 3 to 4.
    EXPECT_EQ(4u, cache.RankingsMade());
}

TEST_F(VoterRankCacheTest, AnEntryUpdatedAcrossTheLockMinimumRanksTheListAgain)
{
    const std::vector<mntest::TestMasternode> listed = List(3);
    const int nHeight = TipHeight() - 20;
    // Starts from the entry ranked 1, because losing it shifts both others: ranks 2 and 3 become 1
    // and 2.
    const auto itFirst = std::find_if(listed.begin(), listed.end(),
                                      [&](const mntest::TestMasternode& mn) { return RankOf(mn, nHeight) == 1; });
    ASSERT_NE(listed.end(), itFirst);
    int nRank = -1;
    // Stores a ranking before the entry changes; without it the loop could not show that an
    // outdated one is replaced.
    ASSERT_TRUE(CachedRank(*itFirst, nHeight, nRank));

    // A newer announcement below the lock votes' minimum takes the first out of the ranking and
    // moves the others up; one at the minimum puts it back.
    int64_t nSigTime = GetNetworkAdjustedTime() - 3600;
    for (const int nProtocol : {SWIFTLOCK_MIN_PROTOCOL - 1, SWIFTLOCK_MIN_PROTOCOL}) {
        CMasternodeBroadcast mnb(itFirst->addr, itFirst->outpoint, itFirst->pubKeyCollateral,
                                 itFirst->pubKeyMasternode, nProtocol);
        // The increment makes the second announcement one second newer than the first.
        mnb.sigTime = ++nSigTime;
        masternodeRegistry.UpdateMasternodeList(mnb, connman);
        ASSERT_EQ(nProtocol, masternodeRegistry.FindEntry(itFirst->outpoint)->nProtocolVersion);
        for (const mntest::TestMasternode& mn : listed) {
            const bool fRanked = CachedRank(mn, nHeight, nRank);
            EXPECT_EQ(RankOf(mn, nHeight), fRanked ? nRank : -1) << "protocol " << nProtocol;
        }
        // States the expected outcome outright, since the comparison above would also pass if
        // cache and registry were wrong in the same way.
        EXPECT_EQ(nProtocol >= SWIFTLOCK_MIN_PROTOCOL, CachedRank(*itFirst, nHeight, nRank)) << nProtocol;
    }
}

TEST_F(VoterRankCacheTest, RefusalsAsTheListsRanking)
{
    const std::vector<mntest::TestMasternode> listed = List(2);
    const mntest::TestMasternode stranger = MakeMasternode();
    // Starts at 0 so that the -1 expected below must have been written by the refused call.
    int nRank = 0;
    EXPECT_FALSE(CachedRank(stranger, TipHeight(), nRank));
    EXPECT_EQ(-1, nRank);
    EXPECT_FALSE(CachedRank(listed[0], TipHeight() + 1, nRank)) << "no block at that height yet";
    EXPECT_FALSE(CachedRank(listed[0], -1, nRank));
    // Comes last because the changed stage stays in force for the rest of the test.
    syncStage->nStage = MASTERNODE_SYNC_LIST;
    EXPECT_FALSE(CachedRank(listed[0], TipHeight(), nRank)) << "the list is not synced";
}

TEST_F(VoterRankCacheTest, RankingsOfAtMostSoManyHeightsAreKept)
{
    const std::vector<mntest::TestMasternode> listed = List(1);
    int nRank = -1;
    // Asks for five more distinct heights than the cache keeps, and the chain must reach the
    // highest of them. With a single entry the rank is 1 at each height.
    for (int h = 1; h <= static_cast<int>(CVoterRankCache::MAX_RANKINGS) + 5; h++) {
        ASSERT_TRUE(CachedRank(listed[0], h, nRank));
        EXPECT_EQ(1, nRank);
    }
    EXPECT_EQ(CVoterRankCache::MAX_RANKINGS, cache.Size());
}

} // namespace
