// The store's content as "governance.dat" holds it: its size when empty, a full round trip, another
// version, and malformed rate windows.
#include "governance_test_fixture.h"

#include "governance/governance_cache_file.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <ios>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using govtest::GovernanceTest;

// Gives the bare content of a store, without what the cache file puts around it.
CDataStream Written(const CGovernanceManager& manager)
{
    CDataStream ss(SER_DISK, PROTOCOL_VERSION);
    ss << manager;
    return ss;
}

class GovernanceContentTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the clock is frozen at nNow. The limits tested
        // below are exact to the second, so a running clock would make them unreliable.
        GovernanceTest::SetUp();
        nNow = GetNetworkAdjustedTime();
        SetMockTime(nNow);
    }
    // A store holding objects with votes, an orphan vote, an invalid vote, erased hashes, a current
    // watchdog and rate records.
    void Fill()
    {
        const mntest::TestMasternode mn = ListedMasternode();
        const mntest::TestMasternode other = ListedMasternode();
        // Three triggers with two votes each, one from either masternode, make the 6 known votes
        // that the round trip counts.
        for (int i = 0; i < 3; i++) {
            CGovernanceObject trigger = SignedObject(mn, 2, nNow, i + 1);
            governance.AddGovernanceObject(trigger, connman);
            ASSERT_TRUE(StoreVote(SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow)));
            ASSERT_TRUE(StoreVote(SignedVote(other, trigger.ComputeHash(), VOTE_SIGNAL_DELETE, VOTE_OUTCOME_NO, nNow)));
        }
        CGovernanceObject watchdog = SignedObject(other, 3, nNow);
        governance.AddGovernanceObject(watchdog, connman);
        CGovernanceException exception;
        // No object has this random parent hash, so the vote ends up among the orphans.
        governance.ProcessVote(nullptr, SignedVote(mn, GetRandHash(), 1, 1, nNow), exception, connman);
        governance.RememberInvalidVote(SignedVote(other, GetRandHash(), 2, 4, nNow));
        LOCK(governance.cs);
        // One time lies just ahead and the other is the largest possible, so the round trip covers
        // both an ordinary and an extreme value.
        governance.mapErasedGovernanceObjects[GetRandHash()] = nNow + 10;
        governance.mapErasedGovernanceObjects[GetRandHash()] = std::numeric_limits<int64_t>::max();
    }

    int64_t nNow = 0;
};

TEST_F(GovernanceContentTest, EmptyStoreIs92Bytes)
{
    const CGovernanceManager empty;
    // Pins the size of the fixed parts of the format; a field added or widened in the stored
    // content shows up here.
    EXPECT_EQ(Written(empty).size(), 92u);
}

TEST_F(GovernanceContentTest, FullStoreRoundTrips)
{
    Fill();
    const int nVotes = governance.GetKnownVoteCount();
    // A failed ASSERT inside Fill leaves only Fill, not the test, so the count is what stops the
    // test when a vote was not stored.
    ASSERT_EQ(nVotes, 6);
    const std::string strSummary = governance.ToString();
    CDataStream first = Written(governance);
    // The bytes are copied now because reading from the stream below consumes it.
    const std::string strFirst = first.str();

    // After this, whatever the store holds can only have come from the stream.
    governance.Clear();
    first >> governance;
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(governance.GetKnownVoteCount(), 0) << "the index waits for PrepareIndexesOnLoad";
    // The comparison comes before PrepareIndexesOnLoad, so it shows what the read alone restored.
    EXPECT_EQ(Written(governance).str(), strFirst) << "every list in its order";
    governance.PrepareIndexesOnLoad();
    EXPECT_EQ(governance.GetKnownVoteCount(), nVotes);
    EXPECT_EQ(governance.ToString(), strSummary);
    LOCK(governance.cs);
    EXPECT_EQ(governanceTriggers.mapTrigger.size(), 0u) << "the test triggers carry no schedule";
    // One record for the masternode that signed the triggers and one for the signer of the
    // watchdog.
    EXPECT_EQ(governance.mapLastMasternodeObject.size(), 2u);
    EXPECT_FALSE(governance.nHashWatchdogCurrent.IsNull());
    EXPECT_EQ(governance.cmmapOrphanVotes.Size(), 1u);
    EXPECT_EQ(governance.cmapInvalidVotes.Size(), 1u);
}

TEST_F(GovernanceContentTest, AnotherVersionLoadsEmpty)
{
    Fill();
    CDataStream ss = Written(governance);
    // Index 1 + 28 skips the length byte and 28 characters of the version string and lands on its
    // last digit. Changing 12 to 13 keeps the length, so only the version differs; the assertion
    // stops the test if the string has moved.
    ASSERT_EQ(ss[1 + 28], '2');
    ss[1 + 28] = '3'; // "...-Version-13"
    CGovernanceManager other;
    ss >> other;
    LOCK(other.cs);
    EXPECT_TRUE(other.mapObjects.empty());
    EXPECT_TRUE(other.mapErasedGovernanceObjects.empty());
    EXPECT_EQ(other.cmmapOrphanVotes.Size(), 0u);
    // The cache must come back with its normal limit as well as empty, so that it can still take
    // entries.
    EXPECT_EQ(other.cmapInvalidVotes.GetMaxSize(), MAX_CACHE_SIZE);
    EXPECT_TRUE(other.nHashWatchdogCurrent.IsNull());
}

TEST_F(GovernanceContentTest, ExpiredFlagByteTwoReadsAsSet)
{
    const mntest::TestMasternode mn = ListedMasternode();
    CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    governance.AddGovernanceObject(trigger, connman);
    // Written before the object expires, to be compared with the same store after it.
    const std::string strClear = Written(governance).str();
    {
        LOCK(governance.cs);
        governance.FindObject(trigger.ComputeHash())->SetExpired();
    }
    CDataStream set = Written(governance);
    const std::string strSet = set.str();
    ASSERT_EQ(strClear.size(), strSet.size());
    // The first byte that differs between the two writes is the expired flag, so its offset need
    // not be known. Equal sizes keep both indexes in range.
    size_t nFlag = 0;
    while (nFlag < strSet.size() && strClear[nFlag] == strSet[nFlag]) nFlag++;
    // If nothing differed, nFlag would equal the size and the string would yield its terminating
    // 0, so the test stops here before it writes past the stream's end.
    ASSERT_EQ(strSet[nFlag], 1);
    set[nFlag] = 2;
    governance.Clear();
    set >> governance;
    // The flag was read as 2 but is written as 1 again, so the bytes match those from before the
    // change.
    EXPECT_EQ(Written(governance).str(), strSet);
}

// What a read keeps of entries that peers' messages could never have left in the store.
TEST_F(GovernanceContentTest, ReadingKeepsOnlyWhatIntakeTakes)
{
    const mntest::TestMasternode mn = ListedMasternode();
    CGovernanceObject kept = SignedObject(mn, 2, nNow, 1);
    governance.AddGovernanceObject(kept, connman);
    const uint256 hashKept = kept.ComputeHash();
    ASSERT_TRUE(StoreVote(SignedVote(mn, hashKept, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow)));

    const CGovernanceVote refused = SignedVote(mn, hashKept, VOTE_SIGNAL_DELETE, 4, nNow);
    CGovernanceVote spoilt = SignedVote(mn, hashKept, VOTE_SIGNAL_VALID, VOTE_OUTCOME_YES, nNow);
    // The bit is flipped after signing, so the signature no longer fits the vote.
    spoilt.vchSig[3] ^= 1;
    CGovernanceVote scripted = refused;
    scripted.vinMasternode.scriptSig = CScript() << OP_TRUE;
    CGovernanceVote orphanLong = SignedVote(mn, GetRandHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    // Only the signature's length is wrong in this orphan: its time, set below, is well within the
    // limit.
    orphanLong.vchSig.resize(66);
    const uint256 hashOrphanKept = GetRandHash();
    const uint256 hashOrphanLate = GetRandHash();
    std::vector<uint256> vecDropped;
    {
        LOCK(governance.cs);
        // Invalid votes: one its hash refuses stays; the spoilt copy an older rule remembered, a
        // vote under another hash and one with a script go.
        governance.cmapInvalidVotes.Insert(refused.GetHash(), refused);
        governance.cmapInvalidVotes.Insert(spoilt.GetHash(), spoilt);
        // The vote is the one kept above, but the key is not its hash, so the mismatch alone makes
        // it go.
        governance.cmapInvalidVotes.Insert(GetRandHash(), refused);
        governance.cmapInvalidVotes.Insert(scripted.GetHash(), scripted);
        // Orphan votes: intake gives them 600 seconds.
        governance.cmmapOrphanVotes.Insert(hashOrphanKept, {SignedVote(mn, hashOrphanKept, 1, 1, nNow), nNow + 600});
        // One second past the 600 allowed; the entry before it sits exactly on the limit and
        // stays.
        governance.cmmapOrphanVotes.Insert(hashOrphanLate, {SignedVote(mn, hashOrphanLate, 1, 1, nNow), nNow + 601});
        governance.cmmapOrphanVotes.Insert(orphanLong.GetParentHash(), {orphanLong, nNow + 10});
        // Objects with a deletion time below 0 or more than an hour ahead, or a long signature.
        for (const int64_t nDeletionTime : {std::numeric_limits<int64_t>::min(), int64_t{-1}, nNow + 3601,
                                            std::numeric_limits<int64_t>::max()}) {
            // The growing last argument, 10 to 13, keeps the four objects distinct.
            CGovernanceObject object = SignedObject(mn, 2, nNow, 10 + static_cast<int>(vecDropped.size()));
            object.SetDeletionTime(nDeletionTime);
            // The hash is taken after the deletion time is set, so each object lies under its own
            // hash and cannot be dropped for a wrong key.
            vecDropped.push_back(object.ComputeHash());
            governance.mapObjects.emplace(vecDropped.back(), object);
        }
        CGovernanceObject longSignature = SignedObject(mn, 2, nNow, 20);
        longSignature.SetSignature(std::vector<unsigned char>(66, 1));
        vecDropped.push_back(longSignature.ComputeHash());
        governance.mapObjects.emplace(vecDropped.back(), longSignature);
        CGovernanceObject* pKept = governance.FindObject(hashKept);
        // Exactly an hour ahead is still accepted, while nNow + 3601 in the list above is not.
        pKept->SetDeletionTime(nNow + 3600);
        // A vote instance dated after intake's hour ahead.
        pKept->VoteInstanceOf(mn.outpoint, VOTE_SIGNAL_ENDORSED).nVoteTime = nNow + 3601;
        // The update time is checked as well as the vote time. With both of these instances gone,
        // only the funding one from the stored vote is left, which is the single instance expected
        // below.
        pKept->VoteInstanceOf(mn.outpoint, VOTE_SIGNAL_VALID).nUpdateTime = std::numeric_limits<int64_t>::max();
    }
    CDataStream ss = Written(governance);
    // Reading into a separate store keeps the entries planted in the fixture's store out of the
    // results.
    CGovernanceManager read;
    ss >> read;
    LOCK(read.cs);
    EXPECT_EQ(read.cmapInvalidVotes.Size(), 1u);
    EXPECT_TRUE(read.cmapInvalidVotes.Contains(refused.GetHash()));
    EXPECT_EQ(read.cmmapOrphanVotes.Size(), 1u);
    EXPECT_TRUE(read.cmmapOrphanVotes.HasKey(hashOrphanKept));
    EXPECT_EQ(read.mapObjects.size(), 1u);
    for (const uint256& hash : vecDropped) EXPECT_EQ(read.mapObjects.count(hash), 0u);
    const CGovernanceObject& object = read.mapObjects.at(hashKept);
    EXPECT_EQ(object.GetVoteFile().GetVoteCount(), 1);
    CGovernanceObject::vote_instance_m_t instances;
    ASSERT_TRUE(object.GetVoteRecord(mn.outpoint, instances));
    EXPECT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances.count(VOTE_SIGNAL_FUNDING), 1u);

    // What a read kept, written again, reads back the same.
    const std::string strKept = Written(read).str();
    // A second pass must drop nothing more, so the filter's own output has to satisfy the filter.
    CDataStream again = Written(read);
    CGovernanceManager other;
    again >> other;
    EXPECT_EQ(Written(other).str(), strKept);
}

TEST_F(GovernanceContentTest, VotesOfTheVoteFileDatedAheadOfTheReadingClockGo)
{
    const mntest::TestMasternode mn = ListedMasternode();
    CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    governance.AddGovernanceObject(trigger, connman);
    // Dated exactly an hour ahead, the latest time that is still taken at nNow.
    ASSERT_TRUE(StoreVote(SignedVote(mn, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow + 3600)));
    CDataStream later = Written(governance);
    // A read consumes its stream, so the second store needs its own copy of the same bytes.
    CDataStream earlier = later;
    CGovernanceManager now;
    later >> now;
    // With the clock one second earlier the same vote is 3601 seconds ahead and has to go,
    // although its object stays.
    SetMockTime(nNow - 1);
    CGovernanceManager before;
    earlier >> before;
    LOCK2(now.cs, before.cs);
    EXPECT_EQ(now.mapObjects.at(trigger.ComputeHash()).GetVoteFile().GetVoteCount(), 1);
    EXPECT_EQ(before.mapObjects.at(trigger.ComputeHash()).GetVoteFile().GetVoteCount(), 0);
    // The tally must follow the vote file, or a dropped vote would still count.
    EXPECT_EQ(before.mapObjects.at(trigger.ComputeHash()).GetYesCount(VOTE_SIGNAL_FUNDING), 0);
}

TEST(RateCheckWindowContentTest, MalformedWindowsFailTheRead)
{
    struct Case {
        const char* name;
        size_t nTimes;
        int32_t nStart;
        int32_t nEnd;
        bool fReads;
    };
    // A window needs exactly five times and indexes that fit them. Start 4 is the last valid
    // position and 5 the first refused; the cases with a bad index have five times, so that only
    // the index can fail.
    const std::vector<Case> cases = {
        {"five times", 5, 4, 0, true}, {"four times", 4, 0, 0, false}, {"six times", 6, 0, 0, false},
        {"start 5", 5, 5, 0, false},   {"end -1", 5, 0, -1, false},
    };
    for (const Case& c : cases) {
        CRateCheckWindow window;
        // The fields are set directly because writing does not check them; the exception has to
        // come from the read.
        window.vecTimestamps.resize(c.nTimes);
        window.nDataStart = c.nStart;
        window.nDataEnd = c.nEnd;
        CDataStream ss(SER_DISK, PROTOCOL_VERSION);
        ss << window;
        CRateCheckWindow read;
        if (c.fReads) {
            EXPECT_NO_THROW(ss >> read) << c.name;
        } else {
            EXPECT_THROW(ss >> read, std::ios_base::failure) << c.name;
        }
    }
}

// The bytes of a file; written back by Rewrite.
std::string FileBytes(const boost::filesystem::path& path)
{
    // Binary mode keeps line-end translation from altering the bytes.
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
void Rewrite(const boost::filesystem::path& path, const std::string& strBytes)
{
    // The old content is discarded, and the file is closed on return, so a Load that follows sees
    // the new bytes.
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << strBytes;
}

TEST_F(GovernanceContentTest, ThroughTheCacheFile)
{
    const CFlatFileCache file = GovernanceCacheFile();
    ASSERT_TRUE(file.Dump(CGovernanceCache(governance)));
    // The same store writes 92 bytes by itself, so the file adds 57 around it.
    EXPECT_EQ(boost::filesystem::file_size(file.GetPath()), 149u) << "an empty store";

    Fill();
    ASSERT_TRUE(file.Dump(CGovernanceCache(governance)));
    const std::string strSummary = governance.ToString();
    governance.Clear();
    // The cache object works on the store it is given, so loading into content fills governance.
    CGovernanceCache content(governance);
    ASSERT_TRUE(file.Load(content));
    governance.PrepareIndexesOnLoad();
    EXPECT_EQ(governance.ToString(), strSummary);

    // A damaged envelope ends start-up.
    const std::string strBytes = FileBytes(file.GetPath());
    std::string strFlipped = strBytes;
    // Even an empty store's file has 149 bytes, so offset 100 exists; one flipped bit is enough to
    // make Load return false.
    strFlipped[100] ^= 1;
    Rewrite(file.GetPath(), strFlipped);
    EXPECT_FALSE(file.Load(content));

    // Content that cannot be read (a window of four times) empties the store; start-up goes on.
    {
        LOCK(governance.cs);
        // Cuts a window to the four times that the read refuses. Taking begin() relies on the
        // failed Load having left the rate records in the store.
        governance.mapLastMasternodeObject.begin()->second.triggerBuffer.vecTimestamps.resize(4);
    }
    // The damaged file is still at this path. The new one has an intact envelope, so only the
    // content inside it is unreadable.
    boost::filesystem::remove(file.GetPath());
    ASSERT_TRUE(file.Dump(CGovernanceCache(governance)));
    // Load returns true here as it does after a good read, so only the empty maps below show that
    // the content was discarded.
    EXPECT_TRUE(file.Load(content));
    LOCK(governance.cs);
    EXPECT_TRUE(governance.mapObjects.empty());
    EXPECT_TRUE(governance.mapLastMasternodeObject.empty());
}

} // namespace
