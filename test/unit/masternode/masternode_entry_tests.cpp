/*
 * Checks how a masternode list entry moves between its states, and the helpers that decide it:
 * collateral lookup, age comparisons and state names. Most tests list an entry with announcement
 * and ping times counted back from now, change one input such as the sync stage, a coin, the
 * protocol version or a score, and then run Check(). Check(true) looks at once, while a plain
 * Check() does nothing within 5 s of the last one, so a test that changes something and checks
 * again must force it or move the mock clock. The entry, the registry and the fixture's coins are
 * shared within a test, so the order of its steps matters.
 */
#include "masternode_test_fixture.h"

#include "masternode/masternode_list_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using mntest::MasternodeTest;

class MasternodeCheckTest : public MasternodeTest
{
};

// One state check of an entry: how long ago it was announced and last pinged (no ping when
// nPingAge is -1), how far the synchronisation got, the state before and the state after.
struct CheckCase {
    const char* name;
    int64_t nSigAge;
    int64_t nPingAge;
    int nStage;
    // Matters before synchronisation is finished: with the same ping age of 5000 s, an expired
    // entry stays expired and an enabled one stays enabled.
    int32_t nStateBefore;
    int32_t nStateAfter;
};

TEST_F(MasternodeCheckTest, StateTable)
{
    // The ages are paired around the limits. Announced 1000 s ago and pinged 401 s ago puts the
    // ping 599 s after the announcement, still PRE_ENABLED; an age of 400 s makes it 600 s and
    // ENABLED. A ping expires at 3900 s, with 3899 s still good, and at 10800 s a new start is
    // required.
    const CheckCase cases[] = {
        {"ping 599 s after the announcement", 1000, 401, MASTERNODE_SYNC_FINISHED, MASTERNODE_ENABLED,
         MASTERNODE_PRE_ENABLED},
        {"ping 600 s after the announcement", 1000, 400, MASTERNODE_SYNC_FINISHED, MASTERNODE_PRE_ENABLED,
         MASTERNODE_ENABLED},
        {"last ping 3899 s ago", 5000, 3899, MASTERNODE_SYNC_FINISHED, MASTERNODE_ENABLED, MASTERNODE_ENABLED},
        {"last ping 3900 s ago", 5000, 3900, MASTERNODE_SYNC_FINISHED, MASTERNODE_ENABLED, MASTERNODE_EXPIRED},
        {"last ping 10800 s ago", 20000, 10800, MASTERNODE_SYNC_FINISHED, MASTERNODE_EXPIRED,
         MASTERNODE_NEW_START_REQUIRED},
        {"empty ping once synced", 1000, -1, MASTERNODE_SYNC_FINISHED, MASTERNODE_ENABLED,
         MASTERNODE_NEW_START_REQUIRED},
        {"unsynced, expired, no recent ping: waiting for ping", 20000, 5000, MASTERNODE_SYNC_LIST,
         MASTERNODE_EXPIRED, MASTERNODE_EXPIRED},
        {"unsynced, enabled, no recent ping: the ping age alone", 20000, 5000, MASTERNODE_SYNC_LIST,
         MASTERNODE_ENABLED, MASTERNODE_ENABLED},
        {"unsynced, empty ping: the ping age alone", 1000, -1, MASTERNODE_SYNC_LIST, MASTERNODE_ENABLED,
         MASTERNODE_PRE_ENABLED},
    };
    const mntest::TestMasternode mn = MakeMasternode();
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        syncStage->nStage = c.nStage;
        const int64_t nNow = GetNetworkAdjustedTime();
        // A copy of the listed entry, so the state and ping set below do not touch the one in the
        // registry.
        CMasternode entry = *ListEntry(mn, nNow - c.nSigAge, 0);
        if (c.nPingAge >= 0) entry.lastPing = SignedPing(mn, 12, nNow - c.nPingAge);
        entry.nState = c.nStateBefore;
        entry.Check(true);
        EXPECT_EQ(c.nStateAfter, entry.nState) << CMasternode::StateName(entry.nState);
        // The cases share one masternode, so its entry has to go before the next case lists it
        // again with other times.
        ResetRegistry();
    }
}

TEST_F(MasternodeCheckTest, WatchdogExpiresOnlyWhileTheNetworkRunsOne)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    CMasternode* pmn = ListEntry(mn, nNow - 8000, nNow - 100);
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState) << "no watchdog vote seen on the network";
    // Another masternode's watchdog vote makes the watchdog active.
    const mntest::TestMasternode other = MakeMasternode();
    // The second entry is needed because a vote recorded through the registry is what makes the
    // watchdog active for the whole node. The first entry has cast none, and its 8000 s match the
    // age of its announcement.
    ListEntry(other, nNow - 1000, nNow - 100);
    masternodeRegistry.SetWatchdogVoteTime(other.outpoint, 0);
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_WATCHDOG_EXPIRED, pmn->nState) << "its own last vote is 8000 s old";
    // Set on the entry alone. An age of exactly 7200 s is still in time.
    pmn->SetWatchdogVoteTime(nNow - 7200);
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState);
}

TEST_F(MasternodeCheckTest, UnforcedChecksRunOncePerFiveSeconds)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetTimeSeconds();
    CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);
    pmn->Check();
    ASSERT_EQ(MASTERNODE_ENABLED, pmn->nState);
    // From here on any check that really runs would find the collateral gone, so an unchanged
    // state proves that the check was skipped.
    collaterals->coins.clear();
    SetMockTime(nNow + 4);
    pmn->Check();
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState) << "within 5 s nothing is looked at";
    // The limit is inclusive: exactly 5 s after the last check the entry is examined again.
    SetMockTime(nNow + 5);
    pmn->Check();
    EXPECT_EQ(MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT, pmn->nState);
    collaterals->coins.clear();
}

TEST_F(MasternodeCheckTest, SpentCollateralIsTerminal)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetTimeSeconds();
    CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);
    const Coin coin = collaterals->coins[mn.outpoint];
    collaterals->coins.erase(mn.outpoint);
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT, pmn->nState);
    // The coin is back in full, yet even a forced check keeps the state. Once an entry has it, the
    // collateral is no longer a way out.
    collaterals->coins[mn.outpoint] = coin;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT, pmn->nState) << "never left again";
}

TEST_F(MasternodeCheckTest, ProofOfServiceBanLastsTheListSizeInBlocks)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const mntest::TestMasternode other = MakeMasternode();
    const int64_t nNow = GetTimeSeconds();
    ListEntry(other, nNow - 1000, nNow - 100);
    CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);
    // With two entries listed, reaching the ban score bans this one until two blocks above the
    // tip.
    pmn->nPoSeScore = MASTERNODE_POSE_BAN_SCORE;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_POSE_BAN, pmn->nState);
    EXPECT_EQ(TipHeight() + 2, pmn->nPoSeBanUntil);

    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_POSE_BAN, pmn->nState) << "below the ban height";
    // Moves the ban height down to the tip instead of adding blocks. The ban ends when the tip
    // reaches that height, not one block later.
    pmn->nPoSeBanUntil = TipHeight();
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState) << "re-evaluated in the same check";
    // The end of a ban does not wipe the score: it stands at 4 afterwards, not at zero.
    EXPECT_EQ(4, pmn->nPoSeScore);

    pmn->nState = MASTERNODE_POSE_BAN;
    // The ban height still equals the tip, so this ban ends at once too, but a score already at
    // the floor is not lowered further.
    pmn->nPoSeScore = MASTERNODE_POSE_SCORE_FLOOR;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_POSE_SCORE_FLOOR, pmn->nPoSeScore) << "never below -5";
}

TEST_F(MasternodeCheckTest, OutdatedProtocolNeedsAnUpdate)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetTimeSeconds();
    CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);
    pmn->nProtocolVersion = 70205;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_UPDATE_REQUIRED, pmn->nState);

    // The node's own masternode needs the current protocol, others the paid one.
    pmn->nProtocolVersion = 70207;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState);
    fMasternodeMode = true;
    // Mode and key together make this entry the node's own. The version 70207 that was good enough
    // a moment ago now calls for an update.
    SetLocalMasternodeKey(mn.pubKeyMasternode);
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_UPDATE_REQUIRED, pmn->nState);
}

TEST_F(MasternodeCheckTest, CollateralMustBeExactlyTenThousand)
{
    const struct {
        CAmount nValue;
        CollateralStatus status;
    } cases[] = {
        {MASTERNODE_COLLATERAL - 1, COLLATERAL_WRONG_AMOUNT},
        {MASTERNODE_COLLATERAL, COLLATERAL_OK},
        {MASTERNODE_COLLATERAL + 1, COLLATERAL_WRONG_AMOUNT},
    };
    for (const auto& c : cases) {
        const mntest::TestMasternode mn = MakeMasternode(c.nValue, 77);
        int nHeight = -1;
        EXPECT_EQ(c.status, CMasternode::CheckCollateralOutput(mn.outpoint, nHeight)) << c.nValue;
        // The height is compared for a good collateral only; the test makes no claim about it for
        // a wrong amount.
        if (c.status == COLLATERAL_OK) { EXPECT_EQ(77, nHeight); }
    }
    EXPECT_EQ(COLLATERAL_NOT_FOUND, CMasternode::CheckCollateralOutputNoHeight(COutPoint(GetRandHash(), 0)));
}

TEST_F(MasternodeCheckTest, CopiesKeepVoteCountsWithTheirOwnLock)
{
    const uint256 hashObject = GetRandHash();
    CMasternode mn;
    mn.CountGovernanceVote(hashObject);
    // Counting the same object twice gives 2, so votes add up per object hash, and the copy must
    // carry that total along.
    mn.CountGovernanceVote(hashObject);
    const CMasternode copy(mn);
    EXPECT_EQ(2, copy.mapGovernanceVoteCounts.at(hashObject));
    EXPECT_NE(&mn.cs, &copy.cs);
    LOCK(mn.cs);
    // The original's lock is held while the copy's is tried, so the copy can be used without
    // waiting for the original.
    TRY_LOCK(copy.cs, lockCopy);
    EXPECT_TRUE(lockCopy.OwnsLock());
}

// Times from a peer or from the cache file anywhere in the int64 range: every test compares as
// unbounded integers would.
TEST_F(MasternodeCheckTest, TimesAtTheInt64LimitsCompareAsUnboundedIntegers)
{
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    CMasternode* pmn = ListEntry(mn, nNow - 1000, nNow - 100);

    // MIN minus the last ping lies below the int64 range. Wrapped around, it would look like a
    // huge age and give false, whereas the true difference is far below the spacing.
    EXPECT_TRUE(pmn->PingedWithin(MASTERNODE_PING_SPACING, MIN)) << "a reference time before the last ping";
    EXPECT_FALSE(pmn->PingedWithin(MASTERNODE_PING_SPACING, MAX));
    pmn->lastPing.sigTime = MIN;
    // The opposite danger: the real age is greater than int64 can hold, and a wrapped negative
    // value would pass for a recent ping.
    EXPECT_FALSE(pmn->PingedWithin(MASTERNODE_NEW_START_TIME));
    pmn->lastPing.sigTime = MAX;
    EXPECT_TRUE(pmn->PingedWithin(MASTERNODE_NEW_START_TIME));
    EXPECT_TRUE(pmn->PingedWithin(MASTERNODE_PING_SPACING, MIN));

    pmn->sigTime = MIN;
    EXPECT_FALSE(pmn->AnnouncedWithin(MASTERNODE_MIN_ANNOUNCE_INTERVAL));
    // The span runs from the announcement at MIN to the last ping at MAX. It does not fit into
    // int64, so the result stops at MAX; with the two swapped below, it stops at MIN.
    EXPECT_EQ(MAX, ActiveSeconds(*pmn));
    pmn->sigTime = MAX;
    EXPECT_TRUE(pmn->AnnouncedWithin(MASTERNODE_MIN_ANNOUNCE_INTERVAL));
    pmn->lastPing.sigTime = MIN;
    EXPECT_EQ(MIN, ActiveSeconds(*pmn));

    // The announcement at the lowest time, the last ping now: long enough apart to be enabled.
    pmn->sigTime = MIN;
    pmn->lastPing.sigTime = nNow - 100;
    // A last check at the lowest time (as a cache file may hold) does not hold back the next one.
    pmn->nTimeLastCheck = MIN;
    pmn->nState = MASTERNODE_EXPIRED;
    // Deliberately not forced, since only a plain check consults the time of the last one. The
    // state must change from EXPIRED to show that the check ran.
    pmn->Check();
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState);

    // A node-wide watchdog time at the lowest time is long past: the watchdog is not active.
    masternodeRegistry.nLastWatchdogVoteTime = MIN;
    EXPECT_FALSE(masternodeRegistry.IsWatchdogActive());
    masternodeRegistry.nLastWatchdogVoteTime = MAX;
    EXPECT_TRUE(masternodeRegistry.IsWatchdogActive());
    // While it is active, an entry's watchdog vote at the lowest time has expired.
    pmn->nTimeLastWatchdogVote = MIN;
    // Forced, because the check above has just run and a plain one would be skipped within the 5
    // s.
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_WATCHDOG_EXPIRED, pmn->nState);
    pmn->nTimeLastWatchdogVote = MAX;
    pmn->Check(true);
    EXPECT_EQ(MASTERNODE_ENABLED, pmn->nState);
}

TEST(MasternodeStateNames, EveryStateAndUnknown)
{
    const std::vector<std::string> names{"PRE_ENABLED",      "ENABLED",
                                         "EXPIRED",          "COLLATERAL_UNCONFIRMED_OR_SPENT",
                                         "UPDATE_REQUIRED",  "WATCHDOG_EXPIRED",
                                         "NEW_START_REQUIRED", "POSE_BAN"};
    // The position in the list is the numeric value of the state, so reordering or inserting
    // states breaks this. The values 8 and -1 lie just outside the range and must give a name
    // instead of reading past a table.
    for (int n = 0; n < 8; n++) EXPECT_EQ(names[n], CMasternode::StateName(n));
    EXPECT_EQ("UNKNOWN", CMasternode::StateName(8));
    EXPECT_EQ("UNKNOWN", CMasternode::StateName(-1));
}

} // namespace
