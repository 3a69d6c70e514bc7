// The ban-list commands on the connection manager's list and its file.
#include "rpc/ban_list.h"

#include "util/time.h"

#include "connman_rpc_fixture.h"
#include "handler_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::KeysOf;

// The tests drive setban, listbanned and clearbanned in process, against the ban list owned by
// g_connman. Call returns a command's result, while FailureOf returns the code and message of a
// refused one. Each change is read back through listbanned, mostly by way of OnlyEntry, and end
// times are compared as exact sums on TEST_NOW. Some tests replace or drop g_connman partway to
// see what the file keeps, or how the commands answer without a manager.
class BanListCommandsTest : public ConnmanRpcTest
{
protected:
    // The one entry of listbanned; the test fails when there are others.
    UniValue OnlyEntry()
    {
        // EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a
        // value. An empty list therefore still needs a return value below.
        const UniValue list = Call(&listbanned);
        EXPECT_EQ(list.size(), 1u) << list.write();
        return list.empty() ? UniValue(UniValue::VOBJ) : list[0];
    }
};

TEST_F(BanListCommandsTest, AddressesAreBannedAsFullMasksForADayByDefault)
{
    EXPECT_TRUE(Call(&setban, R"(["10.1.2.3", "add"])").isNull());
    UniValue entry = OnlyEntry();
    // Comparing whole vectors pins the order of the keys as well as their names.
    EXPECT_EQ(KeysOf(entry), (std::vector<std::string>{"address", "banned_until", "ban_created", "ban_reason"}));
    // A bare address is stored as a subnet of one host: all 32 bits for IPv4, and all 128 for the
    // IPv6 address further down.
    EXPECT_EQ(entry["address"].get_str(), "10.1.2.3/32");
    EXPECT_EQ(entry["ban_created"].get_int64(), TEST_NOW);
    // 86400 seconds is 24 * 60 * 60, the length used when no time is given.
    EXPECT_EQ(entry["banned_until"].get_int64(), TEST_NOW + 86400);
    EXPECT_EQ(entry["ban_reason"].get_str(), "manually added");

    // The first entry has to go, or OnlyEntry would find two after the next ban.
    EXPECT_TRUE(Call(&clearbanned).isNull());
    EXPECT_TRUE(Call(&listbanned).empty());
    EXPECT_TRUE(Call(&setban, R"(["2a00:1450::1", "add", 60])").isNull());
    entry = OnlyEntry();
    EXPECT_EQ(entry["address"].get_str(), "2a00:1450::1/128");
    EXPECT_EQ(entry["banned_until"].get_int64(), TEST_NOW + 60);
}

TEST_F(BanListCommandsTest, BanTimesRelativeAbsoluteAndOutOfRange)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* params;
        int64_t bannedUntil;
    };
    // Without the absolute flag the third parameter is a length in seconds, so 3600 ends at
    // TEST_NOW + 3600. With it, 1600000000 is the end itself. The last row lies only 807 below the
    // largest int64_t, so adding TEST_NOW would overflow and the end is held at max.
    const Case cases[] = {
        {R"(["10.0.0.1", "add", 0])", TEST_NOW + 86400},
        {R"(["10.0.0.1", "add", null, true])", TEST_NOW + 86400},
        // A negative time is the default, absolute or not.
        {R"(["10.0.0.1", "add", -5])", TEST_NOW + 86400},
        {R"(["10.0.0.1", "add", -5, true])", TEST_NOW + 86400},
        {R"(["10.0.0.1", "add", 3600])", TEST_NOW + 3600},
        {R"(["10.0.0.1", "add", 1600000000, true])", 1600000000},
        // Only a fourth parameter that is true makes the time absolute; a fifth changes nothing.
        {R"(["10.0.0.1", "add", 1600000000, 1])", TEST_NOW + 1600000000},
        {R"(["10.0.0.1", "add", 1600000000, true, "extra"])", TEST_NOW + 1600000000},
        // Now plus a time beyond the range ends at the largest time, not in the past.
        {R"(["10.0.0.1", "add", 9223372036854775807])", max},
        {R"(["10.0.0.1", "add", 9223372036854775000])", max},
    };
    for (const Case& c : cases) {
        // All rows ban the same address. Without clearing, the second row would be refused as
        // already banned.
        Call(&clearbanned);
        EXPECT_TRUE(Call(&setban, c.params).isNull()) << c.params;
        EXPECT_EQ(OnlyEntry()["banned_until"].get_int64(), c.bannedUntil) << c.params;
    }

    // An end already past drops the peers inside but bans nobody afterwards; the save that
    // follows a manual ban sweeps the entry out again.
    Call(&clearbanned);
    // The peer must be listed before the ban, because setban flags the peers it finds at the time
    // of the call.
    CNode* peer = ListNode("10.0.0.1", 7899);
    EXPECT_TRUE(Call(&setban, R"(["10.0.0.1", "add", 1000, true])").isNull());
    EXPECT_TRUE(peer->fDisconnectRequested);
    EXPECT_FALSE(g_connman->BanList().IsBanned(nettest::Addr("10.0.0.1")));
    EXPECT_TRUE(Call(&listbanned).empty());
}

TEST_F(BanListCommandsTest, SubnetsCoverAddressesButOnlyExactEntriesCount)
{
    CNode* inside = ListNode("192.168.7.9", 7899);
    CNode* outside = ListNode("192.168.8.1", 7899);
    EXPECT_TRUE(Call(&setban, R"(["192.168.7.0/24", "add"])").isNull());
    EXPECT_TRUE(inside->fDisconnectRequested);
    EXPECT_FALSE(outside->fDisconnectRequested);
    EXPECT_EQ(OnlyEntry()["address"].get_str(), "192.168.7.0/24");

    const auto covered = FailureOf(&setban, R"(["192.168.7.9", "add"])");
    EXPECT_EQ(covered.code, -23);
    EXPECT_EQ(covered.message, "Error: IP/Subnet already banned");
    EXPECT_EQ(FailureOf(&setban, R"(["192.168.7.0/255.255.255.0", "add"])").code, -23);
    // A wider subnet is a different entry.
    EXPECT_TRUE(Call(&setban, R"(["192.168.0.0/16", "add"])").isNull());
    EXPECT_EQ(Call(&listbanned).size(), 2u);

    const auto unban = FailureOf(&setban, R"(["192.168.7.9", "remove"])");
    EXPECT_EQ(unban.code, -1);
    EXPECT_EQ(unban.message, "Error: Unban failed");
    EXPECT_TRUE(Call(&setban, R"(["192.168.7.0/24", "remove"])").isNull());
    EXPECT_TRUE(Call(&setban, R"(["192.168.0.0/16", "remove"])").isNull());
    EXPECT_TRUE(Call(&listbanned).empty());
}

TEST_F(BanListCommandsTest, BadRequestsChangeNothing)
{
    struct Case {
        const char* params;
        int code;
        const char* messageStart;
    };
    const char* const help = "setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)\n";
    // Host names are refused rather than resolved, and a mask of 33 exceeds the 32 bits of IPv4.
    // Wrong JSON types give -1 from the value conversion, not the -23 of a bad subnet.
    const Case cases[] = {
        {R"(["10.0.0.1"])", -1, help},
        {R"(["10.0.0.1", "ban"])", -1, help},
        {R"(["10.0.0.1", 1])", -1, "JSON value is not a string as expected"},
        {R"(["localhost", "add"])", -23, "Error: Invalid IP/Subnet"},
        {R"(["node.example", "add"])", -23, "Error: Invalid IP/Subnet"},
        {R"(["10.0.0.0/33", "add"])", -23, "Error: Invalid IP/Subnet"},
        {R"(["10.0.0.1/", "add"])", -23, "Error: Invalid IP/Subnet"},
        {R"(["", "add"])", -23, "Error: Invalid IP/Subnet"},
        {R"(["10.0.0.1", "add", "60"])", -1, "JSON value is not an integer as expected"},
        {R"(["10.0.0.1", "remove"])", -1, "Error: Unban failed"},
    };
    for (const Case& c : cases) {
        const auto failure = FailureOf(&setban, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with messageStart.
        EXPECT_EQ(failure.message.rfind(c.messageStart, 0), 0u) << c.params << " gave " << failure.message;
    }
    // None of the refused calls may leave an entry, not even the one whose address is good and
    // whose time is a string.
    EXPECT_TRUE(Call(&listbanned).empty());
    EXPECT_EQ(FailureOf(&listbanned, "[1]").message.rfind("listbanned\n", 0), 0u);
    EXPECT_EQ(FailureOf(&clearbanned, "[1]").message.rfind("clearbanned\n", 0), 0u);

    // From here on there is no connection manager, so well-formed calls must answer -31 instead of
    // using a null pointer.
    g_connman.reset();
    for (rpctest::Handler handler : {&listbanned, &clearbanned}) {
        EXPECT_EQ(FailureOf(handler, "[]").code, -31);
    }
    const auto missing = FailureOf(&setban, R"(["10.0.0.1", "add"])");
    EXPECT_EQ(missing.code, -31);
    EXPECT_EQ(missing.message, "Error: Peer-to-peer functionality missing or disabled");
    // The usage check comes before the check for a manager: an unknown action still gives -1, not
    // -31.
    EXPECT_EQ(FailureOf(&setban, R"(["10.0.0.1", "ban"])").code, -1);
}

TEST_F(BanListCommandsTest, ManualBansReachTheFileAtOnceAndComeBack)
{
    EXPECT_TRUE(Call(&setban, R"(["10.9.9.9", "add"])").isNull());
    EXPECT_TRUE(Call(&setban, R"(["10.8.0.0/16", "add", 7200])").isNull());
    // The written JSON serves as a snapshot: comparing it later covers addresses, times, reasons
    // and order at once.
    const std::string before = Call(&listbanned).write();

    // A new manager starts with an empty list, so whatever LoadBanList brings back came from the
    // file. The test itself asks for no save.
    g_connman = std::make_unique<CConnman>();
    EXPECT_TRUE(Call(&listbanned).empty());
    EXPECT_TRUE(g_connman->BanList().LoadBanList());
    EXPECT_EQ(Call(&listbanned).write(), before);

    // Clearing has to reach the file too, or the next load would bring both bans back.
    EXPECT_TRUE(Call(&clearbanned).isNull());
    g_connman = std::make_unique<CConnman>();
    EXPECT_TRUE(g_connman->BanList().LoadBanList());
    EXPECT_TRUE(Call(&listbanned).empty());
}

} // namespace
