/*
 * Runs the ban list against a mock clock and a banlist.dat in the fixture's network directory:
 * when a ban ends, which of two bans on one key wins, how lookups match, and when the list is
 * swept and written. The fixture hooks its own list so that a test can count change signals and
 * see which subnets were handed over for disconnecting. Copy() shows the entries in memory and
 * FileContents() those on disk, with the dirty flag telling whether a save is due. Times are
 * offsets from TEST_NOW, and tests move the clock with SetMockTime. The last test checks whitelist
 * matching on its own.
 */
#include "net/ban_list.h"
#include "net/ban_list_file.h"
#include "net/whitelist.h"

#include "net_test_util.h"
#include "network_data_dir.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using nettest::Addr;

namespace {

class BanListTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        // The hooks belong to this list only; lists that a test creates itself, as in BanTimes and
        // LoadAtStartUp, leave nChanged and vDisconnected alone.
        bans.SetChangedHook([this] { ++nChanged; });
        bans.SetDisconnectHook([this](const CNetSubnet& subnet) { vDisconnected.push_back(subnet); });
    }
    BanMap Copy()
    {
        BanMap map;
        bans.CopyBanList(map);
        return map;
    }
    // Reads past the list in memory, straight from the file. A failed read fails the test here, so
    // an empty result means a readable file without entries.
    BanMap FileContents() const
    {
        BanMap map;
        EXPECT_TRUE(CBanListFile().Read(map));
        return map;
    }
    bool FileExists() const { return boost::filesystem::exists(NetDir() / "banlist.dat"); }

    CBanList bans;
    int nChanged = 0;
    std::vector<CNetSubnet> vDisconnected;
};

// SINGLE is the /32 of one address and lies inside RANGE. The overlap lets a test tell an exact
// key match from a covering one.
const CNetSubnet SINGLE(Addr("23.1.2.3"));
const CNetSubnet RANGE(Addr("23.1.0.0"), 16);

} // namespace

TEST_F(BanListTest, BanTimes)
{
    struct Case {
        const char* name;
        int64_t offset;
        bool fSinceEpoch;
        std::vector<std::string> args;
        int64_t until;
    };
    const Case cases[] = {
        {"default -bantime", 0, false, {}, TEST_NOW + 86400},
        {"offset 0 with since-1970 still bans from now", 0, true, {}, TEST_NOW + 86400},
        {"a negative offset is the default", -5, true, {}, TEST_NOW + 86400},
        {"-bantime", 0, false, {"-bantime=600"}, TEST_NOW + 600},
        {"an offset", 3600, false, {}, TEST_NOW + 3600},
        {"an absolute end", TEST_NOW + 99, true, {}, TEST_NOW + 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseArgs(c.args);
        // A new list for each case, because a ban that ends earlier does not replace an entry:
        // after the 86400 second cases the 600 second one would change nothing.
        CBanList list;
        list.Ban(SINGLE, BanReasonNodeMisbehaving, c.offset, c.fSinceEpoch);
        BanMap map;
        list.CopyBanList(map);
        ASSERT_EQ(map.size(), 1u);
        const CBanEntry& entry = map.begin()->second;
        EXPECT_EQ(entry.nVersion, 1);
        EXPECT_EQ(entry.nBanCreated, TEST_NOW);
        EXPECT_EQ(entry.nBannedUntil, c.until);
        EXPECT_EQ(entry.nBanReason, BanReasonNodeMisbehaving);
        EXPECT_TRUE(list.IsBanListDirty());
    }
}

TEST_F(BanListTest, OnlyALongerBanReplacesAnEntry)
{
    bans.Ban(SINGLE, BanReasonNodeMisbehaving, 1000);
    EXPECT_EQ(nChanged, 1);
    ASSERT_EQ(vDisconnected.size(), 1u);
    EXPECT_EQ(vDisconnected[0], SINGLE);

    // An earlier or equal end changes nothing and raises nothing.
    SetMockTime(TEST_NOW + 10);
    // The first ban left the list dirty. Lowering the flag by hand makes the check below show that
    // the refused bans did not raise it.
    bans.SetBanListDirty(false);
    // On the moved clock this ends at 10 + 990 = 1000, exactly the end of the existing entry, as
    // does the absolute form after it.
    bans.Ban(SINGLE, BanReasonManuallyAdded, 990);
    bans.Ban(SINGLE, BanReasonManuallyAdded, TEST_NOW + 1000, true);
    EXPECT_EQ(nChanged, 1);
    EXPECT_EQ(vDisconnected.size(), 1u);
    EXPECT_FALSE(bans.IsBanListDirty());
    EXPECT_EQ(Copy().at(SINGLE).nBanReason, BanReasonNodeMisbehaving);

    // A later end replaces the whole entry.
    bans.Ban(SINGLE, BanReasonManuallyAdded, 991);
    // The new end is 10 + 991 = 1001, so a single second more than the old 1000 is enough.
    const CBanEntry entry = Copy().at(SINGLE);
    EXPECT_EQ(entry.nBanCreated, TEST_NOW + 10);
    EXPECT_EQ(entry.nBannedUntil, TEST_NOW + 1001);
    EXPECT_EQ(entry.nBanReason, BanReasonManuallyAdded);
    EXPECT_EQ(nChanged, 2);
    EXPECT_EQ(vDisconnected.size(), 2u);
}

TEST_F(BanListTest, AddressAndSubnetLookups)
{
    bans.Ban(SINGLE, BanReasonNodeMisbehaving, 100);
    bans.Ban(RANGE, BanReasonNodeMisbehaving, 200);
    EXPECT_EQ(Copy().size(), 2u);

    struct Probe {
        int64_t at;
        const char* addr;
        bool banned;
    };
    const Probe probes[] = {
        {TEST_NOW, "23.1.2.3", true},        {TEST_NOW, "23.1.200.1", true}, {TEST_NOW, "23.2.0.1", false},
        {TEST_NOW + 99, "23.1.2.3", true},   {TEST_NOW + 100, "23.1.2.3", true}, // the range still holds it
        {TEST_NOW + 199, "23.1.77.7", true}, {TEST_NOW + 200, "23.1.2.3", false},
    };
    for (const Probe& p : probes) {
        SetMockTime(p.at);
        EXPECT_EQ(bans.IsBanned(Addr(p.addr)), p.banned) << p.addr << " at +" << p.at - TEST_NOW;
    }

    // The subnet form looks only at its own key.
    SetMockTime(TEST_NOW + 150);
    // SINGLE's own entry ended at +100, and the running RANGE that covers it does not count here.
    EXPECT_FALSE(bans.IsBanned(SINGLE));
    EXPECT_TRUE(bans.IsBanned(RANGE));
    EXPECT_FALSE(bans.IsBanned(CNetSubnet(Addr("23.1.2.0"), 24)));
    SetMockTime(TEST_NOW + 50);
    EXPECT_TRUE(bans.IsBanned(SINGLE));
}

TEST_F(BanListTest, EndedBansLingerUntilTheSweep)
{
    bans.Ban(SINGLE, BanReasonNodeMisbehaving, 100);
    bans.Ban(RANGE, BanReasonNodeMisbehaving, 1000);
    bans.SaveBanList();
    EXPECT_EQ(FileContents().size(), 2u);

    SetMockTime(TEST_NOW + 101);
    EXPECT_FALSE(bans.IsBanned(SINGLE));
    // A lookup ignores an ended entry without erasing it.
    EXPECT_EQ(Copy().size(), 2u);

    UseLogCategories({"net"});
    LogCapture capture;
    // The sweep runs before the write, so one entry is flushed and not two. It also marks the list
    // dirty; otherwise this save would write nothing, since the one before left the list clean.
    bans.SaveBanList();
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("SweepBanned: Removed banned node ip/subnet from banlist.dat: 23.1.2.3/32\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Flushed 1 banned node ips/subnets to banlist.dat  "), std::string::npos) << text;
    EXPECT_EQ(Copy().size(), 1u);
    const BanMap onDisk = FileContents();
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk.begin()->first, RANGE);
}

TEST_F(BanListTest, UnbanAndClear)
{
    bans.Ban(RANGE, BanReasonNodeMisbehaving, 1000);
    // Forgets the signal from the Ban above, so that zero below speaks for the failed unbans
    // alone.
    nChanged = 0;
    // A covered address is not a key.
    EXPECT_FALSE(bans.Unban(Addr("23.1.2.3")));
    EXPECT_FALSE(bans.Unban(SINGLE));
    EXPECT_EQ(nChanged, 0);
    EXPECT_FALSE(FileExists());

    EXPECT_TRUE(bans.Unban(RANGE));
    EXPECT_EQ(nChanged, 1);
    // Unban saves at once, even when the list it leaves is empty.
    EXPECT_TRUE(FileContents().empty());
    EXPECT_FALSE(bans.IsBanListDirty());

    // Ban and Unban by address agree on the key, so the list is empty again before SINGLE is
    // added.
    bans.Ban(Addr("23.1.2.3"), BanReasonNodeMisbehaving, 1000);
    EXPECT_TRUE(bans.Unban(Addr("23.1.2.3")));
    // The manual reason puts the entry on disk at once, which gives ClearBans a file to empty.
    bans.Ban(SINGLE, BanReasonManuallyAdded, 1000);
    ASSERT_EQ(FileContents().size(), 1u);
    nChanged = 0;
    bans.ClearBans();
    EXPECT_EQ(nChanged, 1);
    EXPECT_TRUE(Copy().empty());
    EXPECT_TRUE(FileContents().empty());
}

TEST_F(BanListTest, ManualBansAreSavedAtOnceMisbehaviourAtTheNextSave)
{
    bans.Ban(SINGLE, BanReasonNodeMisbehaving, 1000);
    EXPECT_FALSE(FileExists());
    EXPECT_TRUE(bans.IsBanListDirty());

    // The save started by a manual ban writes the whole list, so the waiting SINGLE goes out with
    // it.
    bans.Ban(RANGE, BanReasonManuallyAdded, 1000);
    EXPECT_FALSE(bans.IsBanListDirty());
    EXPECT_EQ(FileContents().size(), 2u);

    // A clean list is not written again.
    boost::filesystem::remove(NetDir() / "banlist.dat");
    bans.SaveBanList();
    EXPECT_FALSE(FileExists());
}

TEST_F(BanListTest, AFailedWriteKeepsTheListDirty)
{
    // A directory under the final name makes the rename fail.
    boost::filesystem::create_directories(NetDir() / "banlist.dat");
    bans.Ban(SINGLE, BanReasonNodeMisbehaving, 1000);
    LogCapture capture;
    bans.SaveBanList();
    EXPECT_NE(capture.Finish().find("ERROR: Write: Rename-into-place failed\n"), std::string::npos);
    // The flag has to survive a failed write, or the next save would skip the list and the ban
    // would stay off the disk.
    EXPECT_TRUE(bans.IsBanListDirty());

    boost::filesystem::remove_all(NetDir() / "banlist.dat");
    bans.SaveBanList();
    EXPECT_FALSE(bans.IsBanListDirty());
    EXPECT_EQ(FileContents().size(), 1u);
}

TEST_F(BanListTest, LoadAtStartUp)
{
    // Missing: recreated at once, empty.
    LogCapture capture;
    EXPECT_FALSE(bans.LoadBanList());
    EXPECT_NE(capture.Finish().find("Invalid or missing banlist.dat; recreating\n"), std::string::npos);
    EXPECT_TRUE(FileExists());
    EXPECT_TRUE(FileContents().empty());
    EXPECT_FALSE(bans.IsBanListDirty());

    // Present: installed clean, ended bans dropped.
    BanMap saved;
    saved[SINGLE] = CBanEntry(TEST_NOW - 500, BanReasonManuallyAdded);
    saved[SINGLE].nBannedUntil = TEST_NOW - 1;
    saved[RANGE] = CBanEntry(TEST_NOW - 500, BanReasonNodeMisbehaving);
    saved[RANGE].nBannedUntil = TEST_NOW + 500;
    // Written through CBanListFile directly, because SaveBanList would sweep the ended entry
    // before it reached the disk.
    ASSERT_TRUE(CBanListFile().Write(saved));
    CBanList loaded;
    EXPECT_TRUE(loaded.LoadBanList());
    BanMap map;
    loaded.CopyBanList(map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, saved[RANGE]);
    // The sweep marked it changed: the next save writes the swept list.
    EXPECT_TRUE(loaded.IsBanListDirty());
}

TEST(Whitelist, MatchesItsSubnets)
{
    // Without ranges nothing matches. A subnet made from an address alone covers just that
    // address.
    CWhitelist whitelist;
    EXPECT_FALSE(whitelist.IsWhitelisted(Addr("10.1.2.3")));
    whitelist.AddWhitelistedRange(CNetSubnet(Addr("10.1.0.0"), 16));
    whitelist.AddWhitelistedRange(CNetSubnet(Addr("2001:470::1")));
    EXPECT_TRUE(whitelist.IsWhitelisted(Addr("10.1.2.3")));
    EXPECT_FALSE(whitelist.IsWhitelisted(Addr("10.2.0.1")));
    EXPECT_TRUE(whitelist.IsWhitelisted(Addr("2001:470::1")));
    EXPECT_FALSE(whitelist.IsWhitelisted(Addr("2001:470::2")));
}
