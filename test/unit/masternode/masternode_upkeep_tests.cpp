/*
 * Drives the registry's periodic clean-up, then its ranking, random pick and connection closing,
 * under a mocked clock. The upkeep tests list entries of chosen ages, fill the registry's maps
 * directly, call CheckAndRemove through Upkeep and read the same maps back, which separates what
 * one run does from what waits for the next. Time moves only through SetMockTime, so ages are
 * written as offsets from NOW, often in pairs one second or one block either side of a limit. The
 * ranking tests share the fixture but set entry states by hand and do not run the upkeep, which
 * may change those states.
 */
#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mntest::MasternodeTest;
using mntest::TestMasternode;

// The mocked present. Entry, ping and record times are offsets from it, so the limits can be hit
// to the second.
constexpr int64_t NOW = 1700000000;

// Adds a fixed clock, a cached height equal to the real tip, and a recorder for the governance
// callback to the common fixture.
class MasternodeUpkeepTest : public MasternodeTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it empties the registry; the values set below have to come
        // after that.
        MasternodeTest::SetUp();
        SetMockTime(NOW);
        // No block arrives during a test, so the height is cached by hand; the verification
        // expiries are measured from it.
        masternodeRegistry.nCachedBlockHeight = TipHeight();
        masternodeRegistry.notifyGovernance = [this](bool fAdded, bool fRemoved) {
            vecNotified.emplace_back(fAdded, fRemoved);
        };
    }
    void TearDown() override
    {
        // The callback captures this fixture while the registry is global and outlives it, so it
        // has to go before the fixture is destroyed.
        masternodeRegistry.notifyGovernance = nullptr;
        SetMockTime(0);
        MasternodeTest::TearDown();
    }

    // A masternode whose collateral the lookup does not know: spent.
    TestMasternode SpentMasternode(const std::string& strAddr = "1.2.3.4")
    {
        // MakeMasternode stores a coin under the outpoint it returns. Swapping in a random hash
        // afterwards leaves keys and address usable but points the entry at a coin the lookup
        // never got.
        TestMasternode mn = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, strAddr);
        mn.outpoint = COutPoint(GetRandHash(), 0);
        return mn;
    }
    // A listed entry silent for longer than the new-start time, at its own address.
    CMasternode* NewStartEntry(int i, TestMasternode* pmnOut = nullptr)
    {
        const TestMasternode mn = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "1.2.4." + std::to_string(i + 1));
        if (pmnOut) *pmnOut = mn;
        // The ping is one second past the new-start limit, and the announcement is older still at
        // 20000 s. The returned pointer refers to the listed entry and must not be used once a run
        // may have removed it.
        return ListEntry(mn, NOW - 20000, NOW - MASTERNODE_NEW_START_TIME - 1);
    }
    void Upkeep() { masternodeRegistry.CheckAndRemove(connman); }

    // One (added, removed) pair for each call of the callback, in order, so its size also counts
    // the calls.
    std::vector<std::pair<bool, bool>> vecNotified;
};

TEST_F(MasternodeUpkeepTest, SpentCollateralLeavesWithItsRecordsInOneRun)
{
    const TestMasternode spent = SpentMasternode();
    const TestMasternode kept = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "1.2.3.5");
    CMasternode* pSpent = ListEntry(spent, NOW - 5000, NOW - 100);
    ListEntry(kept, NOW - 5000, NOW - 100);
    // Taken before the run, since pSpent points at an entry that the run removes.
    const uint256 hashSpent = CMasternodeBroadcast(*pSpent).GetHash();
    {
        LOCK(masternodeRegistry.cs);
        masternodeRegistry.mapSeenAnnouncements[hashSpent] = {NOW, CMasternodeBroadcast(*pSpent)};
        // The request would be live for another 1000 s, so its disappearance below comes from the
        // entry's removal and not from its own expiry.
        masternodeRegistry.mEntryRequestsOut[spent.outpoint][kept.addr] = NOW + 1000;
    }
    Upkeep();
    EXPECT_FALSE(masternodeRegistry.Contains(spent.outpoint));
    EXPECT_TRUE(masternodeRegistry.Contains(kept.outpoint));
    EXPECT_EQ(1u, masternodeRegistry.EntryCount());
    EXPECT_FALSE(masternodeRegistry.KnowsSeenAnnouncement(hashSpent));
    EXPECT_EQ(0u, masternodeRegistry.mEntryRequestsOut.count(spent.outpoint));
    // Adds and removals since the last notification are reported together: one call with both
    // flags, not one call for each change.
    EXPECT_EQ((std::vector<std::pair<bool, bool>>{{true, true}}), vecNotified) << "the adds of the setup and the removal";
    Upkeep();
    EXPECT_EQ(1u, vecNotified.size()) << "nothing changed since";
}

TEST_F(MasternodeUpkeepTest, NothingBeforeTheListIsSynced)
{
    // The same kind of entry that the test above sees removed; only the stage differs here.
    ListEntry(SpentMasternode(), NOW - 5000, NOW - 100);
    syncStage->nStage = MASTERNODE_SYNC_LIST;
    Upkeep();
    EXPECT_EQ(1u, masternodeRegistry.EntryCount());
    EXPECT_TRUE(vecNotified.empty());
}

TEST_F(MasternodeUpkeepTest, TenOfTwelveRecoveriesStartPerRun)
{
    for (int i = 0; i < 12; i++) NewStartEntry(i);
    Upkeep();
    // All twelve change state in the first run, so the limit applies to starting recoveries and
    // not to noticing that they are needed.
    for (const auto& [outpoint, mn] : masternodeRegistry.mapEntries) {
        EXPECT_EQ(MASTERNODE_NEW_START_REQUIRED, mn.nState);
    }
    EXPECT_EQ(10u, masternodeRegistry.mMnbRecoveryAsked.size());
    // Each recovery queues one request per address asked: 10 recoveries times 10 addresses make
    // 100.
    EXPECT_EQ(100u, masternodeRegistry.listMnbFetchQueue.size()) << "ten distinct addresses asked for each";
    for (const auto& [hash, record] : masternodeRegistry.mMnbRecoveryAsked) {
        // The first member is the deadline for replies, the second the set of addresses asked.
        EXPECT_EQ(NOW + RECOVERY_WAIT_TIME, record.first);
        EXPECT_EQ(10u, record.second.size());
    }
    // The clock has not moved, so the ten open records still stand and are not started again. The
    // two left over add 2 * 10 requests: 100 + 20 = 120.
    Upkeep();
    EXPECT_EQ(12u, masternodeRegistry.mMnbRecoveryAsked.size()) << "the other two in the next run";
    EXPECT_EQ(120u, masternodeRegistry.listMnbFetchQueue.size());
}

TEST_F(MasternodeUpkeepTest, RecoveryWithNobodyToAskBlocksTheNextForItsRetryTime)
{
    TestMasternode mn;
    CMasternode* pmn = NewStartEntry(0, &mn);
    const uint256 hash = CMasternodeBroadcast(*pmn).GetHash();
    // The entry's own address is the only one that could be asked, and a pending request for this
    // outpoint rules it out.
    masternodeRegistry.mEntryRequestsOut[mn.outpoint][mn.addr] = NOW + 100000;
    Upkeep();
    ASSERT_EQ(1u, masternodeRegistry.mMnbRecoveryAsked.count(hash));
    // The record is made even though nobody was asked. It is what holds back another attempt.
    EXPECT_TRUE(masternodeRegistry.mMnbRecoveryAsked[hash].second.empty());
    EXPECT_TRUE(masternodeRegistry.listMnbFetchQueue.empty());

    // From here the address could be asked again, so only the old record can stop a recovery.
    masternodeRegistry.mEntryRequestsOut.clear();
    // Exactly the deadline plus the retry time: the limit is strict, so the record survives this
    // second.
    SetMockTime(NOW + RECOVERY_WAIT_TIME + RECOVERY_RETRY_TIME);
    Upkeep();
    ASSERT_EQ(1u, masternodeRegistry.mMnbRecoveryAsked.count(hash));
    // The unchanged deadline shows this is the first record; a new one would count from the moved
    // clock.
    EXPECT_EQ(NOW + RECOVERY_WAIT_TIME, masternodeRegistry.mMnbRecoveryAsked[hash].first) << "still blocked";
    EXPECT_TRUE(masternodeRegistry.listMnbFetchQueue.empty());

    SetMockTime(NOW + RECOVERY_WAIT_TIME + RECOVERY_RETRY_TIME + 1);
    // The run that drops the record does not start a new recovery for the same entry; that takes
    // one more run.
    Upkeep();
    EXPECT_EQ(0u, masternodeRegistry.mMnbRecoveryAsked.count(hash)) << "the record expired";
    Upkeep();
    EXPECT_EQ(1u, masternodeRegistry.listMnbFetchQueue.size()) << "a new recovery asks the one peer there is";
}

TEST_F(MasternodeUpkeepTest, GoodRepliesReprocessedOnlyWithAQuorum)
{
    // One reply count on each side of the quorum: six is enough, five is not.
    for (const size_t nReplies : {size_t(6), size_t(5)}) {
        SCOPED_TRACE(nReplies);
        ResetRegistry();
        TestMasternode mn;
        CMasternode* pmn = NewStartEntry(0, &mn);
        const uint256 hash = CMasternodeBroadcast(*pmn).GetHash();
        const CMasternodeBroadcast reply = Announcement(mn);
        // The deadline lies one second in the past, so the replies are due in this run.
        masternodeRegistry.mMnbRecoveryAsked[hash] = {NOW - 1, {}};
        // The quorum is counted in stored replies, so copies of one announcement serve as well as
        // different ones.
        masternodeRegistry.mMnbRecoveryGoodReplies[hash].assign(nReplies, reply);
        Upkeep();
        // Due replies are dropped in both rounds, whether or not they were used.
        EXPECT_TRUE(masternodeRegistry.mMnbRecoveryGoodReplies.empty());
        CMasternode listed;
        ASSERT_TRUE(masternodeRegistry.CopyMasternode(mn.outpoint, listed));
        // The announcement time tells which one is listed: with six replies the entry takes over
        // the reply's time, with five it keeps the time from NewStartEntry.
        EXPECT_EQ(nReplies >= 6 ? reply.sigTime : NOW - 20000, listed.sigTime);
    }
}

TEST_F(MasternodeUpkeepTest, RepliesWaitForTheirDeadline)
{
    const uint256 hash = GetRandHash();
    // A deadline equal to the present has not passed yet. One second earlier, as in the test
    // above, it has.
    masternodeRegistry.mMnbRecoveryAsked[hash] = {NOW, {}};
    // Six replies would meet the quorum, so nothing but the deadline keeps them here.
    masternodeRegistry.mMnbRecoveryGoodReplies[hash].resize(6);
    Upkeep();
    EXPECT_EQ(1u, masternodeRegistry.mMnbRecoveryGoodReplies.count(hash));
}

TEST_F(MasternodeUpkeepTest, ExpiriesOfTheBookkeeping)
{
    const int nHeight = masternodeRegistry.nCachedBlockHeight;
    const TestMasternode listed = MakeMasternode();
    CMasternode* pListed = ListEntry(listed, NOW - 5000, NOW - 100);
    // The hash of a listed entry's announcement protects the stored copy from expiry, however old
    // it is.
    const uint256 hashOwn = CMasternodeBroadcast(*pListed).GetHash();
    const uint256 hashRecovering = GetRandHash();
    // This record is still live, and it protects the announcement stored under the same hash
    // below.
    masternodeRegistry.mMnbRecoveryAsked[hashRecovering] = {NOW, {}};

    struct Case {
        const char* pszWhat;
        int64_t nValue;
        bool fKept;
    };
    // Expected outcomes are keyed like the registry's own maps, so each case can be looked up
    // again after the run.
    std::map<uint256, Case> mapSeenAnnouncementCases, mapPingCases, mapVerificationCases;
    const auto addAnnouncement = [&](const uint256& hash, const Case& c) {
        mapSeenAnnouncementCases.emplace(hash, c);
        masternodeRegistry.mapSeenAnnouncements[hash] = {c.nValue, CMasternodeBroadcast()};
    };
    addAnnouncement(GetRandHash(), {"stray, stored 10800 s ago", NOW - 10800, true});
    addAnnouncement(GetRandHash(), {"stray, stored 10801 s ago", NOW - 10801, false});
    addAnnouncement(hashOwn, {"an entry's own, old", NOW - 50000, true});
    addAnnouncement(hashRecovering, {"under recovery, old", NOW - 50000, true});
    // Pings are bounded on both sides: up to 10800 s back and up to 3600 s ahead of the clock,
    // both limits included.
    for (const Case& c : {Case{"ping 10800 s old", NOW - 10800, true}, Case{"ping 10801 s old", NOW - 10801, false},
                          Case{"ping 3600 s ahead", NOW + 3600, true}, Case{"ping 3601 s ahead", NOW + 3601, false}}) {
        CMasternodePing ping;
        ping.vin = CTxIn(COutPoint(GetRandHash(), 0));
        ping.sigTime = c.nValue;
        // The hash is taken only once the outpoint and time are set, since it has to match the
        // finished ping.
        mapPingCases.emplace(ping.GetHash(), c);
        masternodeRegistry.mapSeenPings[ping.GetHash()] = ping;
    }
    // Verifications are measured in blocks, not seconds, and may lie up to ten blocks on either
    // side of the cached height.
    for (const Case& c : {Case{"verification at height - 10", nHeight - 10, true},
                          Case{"verification at height - 11", nHeight - 11, false},
                          Case{"verification at height + 10", nHeight + 10, true},
                          Case{"verification at height + 11", nHeight + 11, false}}) {
        // The size of the case map serves as a running number, 0 to 3, so that the messages differ
        // by more than their height.
        const CMasternodeVerifyMessage mnv(listed.addr, static_cast<int32_t>(mapVerificationCases.size()),
                                           static_cast<int32_t>(c.nValue));
        mapVerificationCases.emplace(mnv.GetHash(), c);
        masternodeRegistry.mapSeenVerifications[mnv.GetHash()] = mnv;
    }
    const CNetAddress addrA = LookupNumeric("5.5.5.1");
    const CNetAddress addrB = LookupNumeric("5.5.5.2");
    // Address A holds the value just inside the limit and address B the one just outside, for both
    // verification requests and incoming list requests.
    masternodeRegistry.mVerifyRequestsOut[addrA] = CMasternodeVerifyMessage(listed.addr, 1, nHeight - 10);
    masternodeRegistry.mVerifyRequestsOut[addrB] = CMasternodeVerifyMessage(listed.addr, 2, nHeight - 11);
    masternodeRegistry.mListRequestsIn[addrA] = NOW;
    masternodeRegistry.mListRequestsIn[addrB] = NOW - 1;
    masternodeRegistry.mListRequestsOut[addrB] = NOW - 1;
    // The only request under this outpoint has expired, so the inner map empties and the outer key
    // has to go with it.
    masternodeRegistry.mEntryRequestsOut[listed.outpoint][addrA] = NOW - 1;
    // This deadline plus the retry time is NOW - 1, which has passed, so the record goes. The one
    // for hashRecovering stays.
    masternodeRegistry.mMnbRecoveryAsked[GetRandHash()] = {NOW - RECOVERY_RETRY_TIME - 1, {}};

    Upkeep();
    for (const auto& [hash, c] : mapSeenAnnouncementCases) {
        EXPECT_EQ(c.fKept, masternodeRegistry.mapSeenAnnouncements.count(hash) > 0) << c.pszWhat;
    }
    for (const auto& [hash, c] : mapPingCases) {
        EXPECT_EQ(c.fKept, masternodeRegistry.mapSeenPings.count(hash) > 0) << c.pszWhat;
    }
    for (const auto& [hash, c] : mapVerificationCases) {
        EXPECT_EQ(c.fKept, masternodeRegistry.mapSeenVerifications.count(hash) > 0) << c.pszWhat;
    }
    EXPECT_EQ(1u, masternodeRegistry.mVerifyRequestsOut.count(addrA));
    EXPECT_EQ(0u, masternodeRegistry.mVerifyRequestsOut.count(addrB));
    EXPECT_EQ(1u, masternodeRegistry.mListRequestsIn.count(addrA));
    EXPECT_EQ(0u, masternodeRegistry.mListRequestsIn.count(addrB));
    EXPECT_TRUE(masternodeRegistry.mListRequestsOut.empty());
    EXPECT_TRUE(masternodeRegistry.mEntryRequestsOut.empty()) << "an outpoint whose map emptied goes";
    // The listed entry was pinged 100 s ago and needs no recovery, so the run adds no record of
    // its own to this count.
    EXPECT_EQ(1u, masternodeRegistry.mMnbRecoveryAsked.size()) << "only the live recovery record stays";
}

class MasternodeRankingTest : public MasternodeUpkeepTest
{
protected:
    // n entries, enabled, at distinct addresses.
    std::vector<TestMasternode> ListEnabled(int n)
    {
        std::vector<TestMasternode> vecMasternodes;
        for (int i = 0; i < n; i++) {
            vecMasternodes.push_back(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "1.2.5." + std::to_string(i + 1)));
            // The state is set directly, with no state check run first.
            ListEntry(vecMasternodes.back(), NOW - 5000, NOW - 100)->nState = MASTERNODE_ENABLED;
        }
        return vecMasternodes;
    }
};

TEST_F(MasternodeRankingTest, TiesGoToTheGreaterOutpoint)
{
    CMasternode low;
    CMasternode high;
    // Both outpoints share the zero hash, so only the index, 1 against 2, decides the order.
    low.vin = CTxIn(COutPoint(uint256(), 1));
    high.vin = CTxIn(COutPoint(uint256(), 2));
    const arith_uint256 score(7);
    EXPECT_TRUE(RanksBefore({score, &high}, {score, &low}));
    // The reversed call must be false too, because a sort needs a strict order.
    EXPECT_FALSE(RanksBefore({score, &low}, {score, &high}));
    // 8 against 7: the score is compared first, and the outpoint counts only when scores are
    // equal.
    EXPECT_TRUE(RanksBefore({score + 1, &low}, {score, &high})) << "the greater score first";
}

TEST_F(MasternodeRankingTest, RanksFollowTheScoresBestFirst)
{
    ListEnabled(8);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    ASSERT_TRUE(masternodeRegistry.GetMasternodeRanks(vecRanks, TipHeight() - 1, 0));
    ASSERT_EQ(8u, vecRanks.size());
    // Scores depend on the hash of the block at the ranked height, so the check has to use the
    // same height as the queries.
    const uint256 blockHash = BlockHashAt(TipHeight() - 1);
    for (size_t i = 0; i < vecRanks.size(); i++) {
        // Ranks count from 1, so index 0 holds rank 1.
        EXPECT_EQ(static_cast<int>(i + 1), vecRanks[i].first);
        if (i > 0) { EXPECT_TRUE(vecRanks[i - 1].second.ComputeScore(blockHash) > vecRanks[i].second.ComputeScore(blockHash)); }
        // The full list, the lookup by outpoint and the lookup by rank have to agree for each
        // entry.
        int nRank = 0;
        EXPECT_TRUE(masternodeRegistry.GetMasternodeRank(vecRanks[i].second.vin.prevout, nRank, TipHeight() - 1, 0));
        EXPECT_EQ(vecRanks[i].first, nRank);
        CMasternodeInfo info;
        EXPECT_TRUE(masternodeRegistry.GetMasternodeByRank(nRank, info, TipHeight() - 1, 0));
        EXPECT_EQ(vecRanks[i].second.vin.prevout, info.vin.prevout);
    }
    CMasternodeInfo info;
    // With eight entries the valid ranks are 1 to 8; 9 and 0 fall just outside.
    EXPECT_FALSE(masternodeRegistry.GetMasternodeByRank(9, info, TipHeight() - 1, 0));
    EXPECT_FALSE(masternodeRegistry.GetMasternodeByRank(0, info, TipHeight() - 1, 0));
}

TEST_F(MasternodeRankingTest, RankRefusals)
{
    const std::vector<TestMasternode> vecMasternodes = ListEnabled(2);
    // Only the second entry gets the older protocol, so the other cases are not refused for it.
    masternodeRegistry.FindEntry(vecMasternodes[1].outpoint)->nProtocolVersion = MASTERNODE_PROTOCOL_PREVIOUS;
    struct Case {
        const char* pszWhat;
        COutPoint outpoint;
        int nHeight;
        int nMinProtocol;
        int nStage;
    };
    for (const Case& c : {
             Case{"unknown outpoint", COutPoint(GetRandHash(), 0), -1, 0, MASTERNODE_SYNC_FINISHED},
             Case{"below the protocol", vecMasternodes[1].outpoint, -1, MASTERNODE_PROTOCOL_CURRENT,
                  MASTERNODE_SYNC_FINISHED},
             Case{"height beyond the tip", vecMasternodes[0].outpoint, TipHeight() + 1, 0, MASTERNODE_SYNC_FINISHED},
             Case{"list not synced", vecMasternodes[0].outpoint, -1, 0, MASTERNODE_SYNC_LIST},
         }) {
        SCOPED_TRACE(c.pszWhat);
        syncStage->nStage = c.nStage;
        // Starts at a value no refusal gives, so the -1 below shows that a refused call overwrites
        // its output.
        int nRank = 5;
        EXPECT_FALSE(masternodeRegistry.GetMasternodeRank(c.outpoint, nRank, c.nHeight, c.nMinProtocol));
        EXPECT_EQ(-1, nRank);
    }
    std::vector<std::pair<int, CMasternode>> vecRanks;
    // Relies on the last case having left the stage at MASTERNODE_SYNC_LIST; a case added after it
    // would change this check.
    EXPECT_FALSE(masternodeRegistry.GetMasternodeRanks(vecRanks, -1, 0)) << "still unsynced";
    EXPECT_TRUE(vecRanks.empty());
}

TEST_F(MasternodeRankingTest, RandomPickSkipsExclusions)
{
    const std::vector<TestMasternode> vecMasternodes = ListEnabled(3);
    const std::vector<COutPoint> vecAllExcluded = {vecMasternodes[0].outpoint, vecMasternodes[1].outpoint,
                                                   COutPoint(GetRandHash(), 0)};
    // The third entry is free, yet the pick is refused: three exclusions are compared by number
    // with three enabled entries, without looking at whether each is listed.
    EXPECT_FALSE(masternodeRegistry.FindRandomNotInVec(vecAllExcluded, 0).fValid)
        << "as many exclusions as enabled entries, one of them unlisted";
    // The pick is random, so one round could hit the right entry by luck.
    for (int nRound = 0; nRound < 10; nRound++) {
        const CMasternodeInfo info =
            masternodeRegistry.FindRandomNotInVec({vecMasternodes[0].outpoint, vecMasternodes[1].outpoint}, 0);
        ASSERT_TRUE(info.fValid);
        EXPECT_EQ(vecMasternodes[2].outpoint, info.vin.prevout);
    }
    masternodeRegistry.FindEntry(vecMasternodes[2].outpoint)->nState = MASTERNODE_EXPIRED;
    // Two enabled entries against one exclusion passes the count, and leaves only the second entry
    // to pick.
    const CMasternodeInfo info = masternodeRegistry.FindRandomNotInVec({vecMasternodes[0].outpoint}, 0);
    EXPECT_EQ(vecMasternodes[1].outpoint, info.vin.prevout) << "the expired one is not picked";
}

TEST_F(MasternodeRankingTest, MasternodeConnectionsCloseOffRegtestOnly)
{
    p2ptest::WiredPeer& peer = ConnectFully(1);
    peer->fMasternode = true;
    masternodeRegistry.CloseMasternodeConnections(connman);
    EXPECT_FALSE(peer->fDisconnectRequested);
    // Declared between the two calls, so the first runs on regtest and the second on the test
    // network; its destructor restores regtest.
    mntest::ScopedNetwork network("test");
    masternodeRegistry.CloseMasternodeConnections(connman);
    EXPECT_TRUE(peer->fDisconnectRequested);
}

} // namespace
