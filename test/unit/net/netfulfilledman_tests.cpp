/*
 * Exercises the manager of fulfilled requests, which keeps an expiry time for a network address
 * and a request name. The fixture selects regtest and a fixed mock clock, and each test starts
 * with an empty manager. Tests add records, move the clock and then query one record, read the
 * address count from ToString, or compare the bytes from PayloadHex. Those bytes also show expired
 * records and emptied addresses, for which a query just answers false.
 */
#include "net/netfulfilledman.h"

#include "chainparams/chainparams.h"
#include "net/peer_address.h"
#include "net_test_util.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>

using nettest::Addr;

namespace {

constexpr int64_t T0 = 1600000000;

class FulfilledRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lifetime of a record depends on the selected network, 300 seconds on regtest, so
        // this has to stand before a test adds anything.
        SelectParams("regtest");
        SetMockTime(T0);
    }
    void TearDown() override
    {
        // The clock and the parameters outlive the fixture, so later tests would inherit them.
        SetMockTime(0);
        SelectParams("main");
    }

    static std::string PayloadHex(const CFulfilledRequestManager& manager)
    {
        return nettest::SerializedHex(manager, SER_DISK, PROTOCOL_VERSION);
    }

    CFulfilledRequestManager manager;
};

// On regtest a record added at 1600000000 counts at 1600000299 but not at 1600000300. Cleaning
// erases it only at 1600000301, because the expiry must be strictly earlier than now.
TEST_F(FulfilledRequestTest, RecordCountsUntilItsLifetimeEndsAndIsRemovedOnlyAfter)
{
    struct Case {
        const char* network;
        int64_t lifetime;
    };
    for (const Case& c : {Case{"main", 3600}, Case{"test", 300}, Case{"regtest", 300}}) {
        SCOPED_TRACE(c.network);
        // Selected before the add, which stores a finished expiry time and not the lifetime.
        SelectParams(c.network);
        manager.Clear();
        SetMockTime(T0);
        manager.AddFulfilledRequest(Addr("1.2.3.4"), "mnget");

        SetMockTime(T0 + c.lifetime - 1);
        EXPECT_TRUE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "mnget"));
        SetMockTime(T0 + c.lifetime);
        EXPECT_FALSE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "mnget"));
        // Expired but not yet earlier than now: kept.
        manager.CheckAndRemove();
        EXPECT_EQ(manager.ToString(), "Nodes with fulfilled requests: 1");
        SetMockTime(T0 + c.lifetime + 1);
        manager.CheckAndRemove();
        EXPECT_EQ(manager.ToString(), "Nodes with fulfilled requests: 0");
    }
}

// The second add overwrites the expiry T0 + 300 with T0 + 500, so the record still counts at T0 +
// 499.
TEST_F(FulfilledRequestTest, RepeatedAddMovesTheExpiry)
{
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "govsync");
    SetMockTime(T0 + 200);
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "govsync");
    SetMockTime(T0 + 499);
    EXPECT_TRUE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "govsync"));
    SetMockTime(T0 + 500);
    EXPECT_FALSE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "govsync"));
}

TEST_F(FulfilledRequestTest, OnlyTheNetworkAddressIsTheKey)
{
    CPeerAddress first(CNetEndpoint(Addr("10.0.0.1"), 8333), NODE_NETWORK);
    first.nTime = 12345;
    const CPeerAddress samePeerOtherPort(CNetEndpoint(Addr("10.0.0.1"), 9999), NODE_NONE);
    const CPeerAddress otherPeer(CNetEndpoint(Addr("10.0.0.2"), 8333), NODE_NETWORK);

    manager.AddFulfilledRequest(first, "full-sync");
    EXPECT_TRUE(manager.HasFulfilledRequest(samePeerOtherPort, "full-sync"));
    EXPECT_TRUE(manager.HasFulfilledRequest(Addr("10.0.0.1"), "full-sync"));
    EXPECT_FALSE(manager.HasFulfilledRequest(otherPeer, "full-sync"));
    EXPECT_FALSE(manager.HasFulfilledRequest(first, "spork-sync"));

    manager.RemoveFulfilledRequest(samePeerOtherPort, "full-sync");
    EXPECT_FALSE(manager.HasFulfilledRequest(first, "full-sync"));
}

// Removing the last name leaves the address with no names, and ToString still counts it.
// CheckAndRemove drops such an address at once, with the clock still at T0.
TEST_F(FulfilledRequestTest, RemovingKeepsTheAddressUntilCleaned)
{
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "mnv-request");
    const std::string before = PayloadHex(manager);

    // Neither an unknown address nor an unknown name changes anything.
    manager.RemoveFulfilledRequest(Addr("4.3.2.1"), "mnv-request");
    manager.RemoveFulfilledRequest(Addr("1.2.3.4"), "mnv-reply");
    EXPECT_EQ(PayloadHex(manager), before);

    manager.RemoveFulfilledRequest(Addr("1.2.3.4"), "mnv-request");
    EXPECT_FALSE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "mnv-request"));
    EXPECT_EQ(manager.ToString(), "Nodes with fulfilled requests: 1");
    manager.CheckAndRemove();
    EXPECT_EQ(manager.ToString(), "Nodes with fulfilled requests: 0");
}

// "old" expires at T0 + 300 and "new" at T0 + 400. Cleaning at T0 + 301 erases the first alone,
// and the address stays because a name is left.
TEST_F(FulfilledRequestTest, CheckAndRemoveKeepsLiveRequestsOfAnAddress)
{
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "old");
    SetMockTime(T0 + 100);
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "new");
    SetMockTime(T0 + 301);
    manager.CheckAndRemove();
    EXPECT_FALSE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "old"));
    EXPECT_TRUE(manager.HasFulfilledRequest(Addr("1.2.3.4"), "new"));
    EXPECT_EQ(manager.ToString(), "Nodes with fulfilled requests: 1");
}

TEST_F(FulfilledRequestTest, PayloadBytes)
{
    EXPECT_EQ(PayloadHex(manager), "00");

    // Starting 300 seconds early makes the stored expiry 0x0102030405060708. Its bytes all differ,
    // so 0807060504030201 in the payload shows the little-endian order.
    SetMockTime(0x0102030405060708 - 300);
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "mnget");
    SetMockTime(0x0102030405060708 - 300 + 1);
    manager.AddFulfilledRequest(Addr("::1"), "b");
    manager.AddFulfilledRequest(Addr("::1"), "a");
    // Addresses in byte order (::1 before ::ffff:1.2.3.4), names in byte order.
    EXPECT_EQ(PayloadHex(manager),
              "02"
              "00000000000000000000000000000001"
              "02" "0161" "0907060504030201" "0162" "0907060504030201"
              "00000000000000000000ffff01020304"
              "01" "056d6e676574" "0807060504030201");
}

TEST_F(FulfilledRequestTest, PayloadRoundTripsExpiredRecordsIncluded)
{
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "mnget");
    manager.AddFulfilledRequest(Addr("2001:db8::1"), "governance-sync");
    manager.AddFulfilledRequest(Addr("2001:db8::1"), "mnv-done");
    manager.RemoveFulfilledRequest(Addr("1.2.3.4"), "mnget");  // an empty address entry
    manager.AddFulfilledRequest(Addr("5.6.7.8"), "full-sync");
    const std::string written = PayloadHex(manager);

    SetMockTime(T0 + 10000);  // everything has expired
    CDataStream stream(ParseHex(written), SER_DISK, PROTOCOL_VERSION);
    CFulfilledRequestManager read;
    // Reading replaces the contents: this record must vanish, and the count of 3 includes the
    // emptied 1.2.3.4.
    read.AddFulfilledRequest(Addr("9.9.9.9"), "replaced");
    stream >> read;
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(PayloadHex(read), written);
    EXPECT_EQ(read.ToString(), "Nodes with fulfilled requests: 3");
}

TEST_F(FulfilledRequestTest, RepeatedKeysInAPayloadKeepTheFirst)
{
    const std::string address = "00000000000000000000ffff01020304";
    // The name "a" comes with times 1 and 2, and the first stays. The repeated address is skipped
    // whole, so its "b" is not merged in.
    const std::string payload = "02" + address + "02" "0161" "0100000000000000" "0161" "0200000000000000" +
                                address + "01" "0162" "0300000000000000";
    CDataStream stream(ParseHex(payload), SER_DISK, PROTOCOL_VERSION);
    stream >> manager;
    EXPECT_EQ(PayloadHex(manager), "01" + address + "01" "0161" "0100000000000000");
}

TEST_F(FulfilledRequestTest, AFailedReadLeavesTheRecordsAsTheyWere)
{
    manager.AddFulfilledRequest(Addr("1.2.3.4"), "mnget");
    const std::string before = PayloadHex(manager);
    // Each payload ends inside a field: 14 of 16 address bytes, one byte of a five-byte name, and
    // fe, which announces a four-byte count.
    for (const std::string& payload : {
             std::string("01") + "00000000000000000000ffff0506",             // address cut short
             std::string("01") + "00000000000000000000ffff05060708" "01" "0561",  // name cut short
             std::string("fe"),                                               // count cut short
         }) {
        SCOPED_TRACE(payload);
        CDataStream stream(ParseHex(payload), SER_DISK, PROTOCOL_VERSION);
        EXPECT_THROW(stream >> manager, std::ios_base::failure);
        EXPECT_EQ(PayloadHex(manager), before);
    }
}

} // namespace
