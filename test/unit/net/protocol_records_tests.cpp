/*
 * Pins the names, ordering, byte layouts and validity rules of the records peers exchange:
 * inventory items, peer addresses and message headers. Expected bytes are written out as hex
 * literals instead of being produced by the code under test, so a layout change shows up even if
 * writing and reading change together. Where a rule depends on stream type, version or size, a
 * table lists the cases on both sides of the limit. The tests share only small helpers and no
 * state.
 */
#include "net/inventory.h"
#include "net/message_header.h"
#include "net/net_commands.h"
#include "net/peer_address.h"

#include "../util/log_capture.h"
#include "net_test_util.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

using nettest::Addr;
using nettest::SerializedHex;

namespace {

// Sets only the two outer bytes in storage order and leaves the rest zero, so a test can tell
// which end of the hash is compared or written first.
uint256 HashOf(unsigned char first, unsigned char last = 0)
{
    uint256 hash;
    hash.begin()[0] = first;
    hash.begin()[31] = last;
    return hash;
}

// What a call throws as std::out_of_range, or "" when it does not throw one.
template <typename F>
std::string OutOfRangeText(F f)
{
    // An exception of another type is not caught and fails the test by itself.
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(NetCommands, TheListHoldsTheFortyFiveCommandsInOrder)
{
    const std::vector<std::string>& all = GetAllNetMessageTypes();
    // Stops the test on a shorter list, since the fixed indexes below reach up to 40.
    ASSERT_EQ(all.size(), 45u);
    EXPECT_EQ(all.front(), "version");
    EXPECT_EQ(all[2], "addr");
    EXPECT_EQ(all[21], "sendheaders");
    EXPECT_EQ(all[22], "sx");
    EXPECT_EQ(all[26], "lhnotice");
    EXPECT_EQ(all[31], "nxa");
    EXPECT_EQ(all[40], "ssc");
    EXPECT_EQ(all.back(), "mnv");
    // A set drops duplicates, so equal sizes mean that every command is listed once.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const std::string& command : all) {
        // The header's command field has 12 bytes and its constructor cuts longer names, so a
        // longer command could not be recognised on arrival.
        EXPECT_LE(command.size(), CMessageHeader::COMMAND_SIZE) << command;
    }
    // Inventory-only names are no commands.
    for (const char* name : {NetCommand::MNWB, NetCommand::MNQUORUM, NetCommand::FBVOTE}) {
        // The elements are std::string, so this compares text and not pointers.
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 0) << name;
    }
    // The same object comes back on each call, so callers may keep the reference.
    EXPECT_EQ(&GetAllNetMessageTypes(), &all);
}

TEST(Inventory, TypeNamesBothWays)
{
    // Position is type minus one: "sx" at index 3 is type 4. A new type needs an entry here, a
    // higher loop limit below, and a new first unknown value in place of 20 in the next test.
    const char* const names[] = {"tx",    "block",  "filtered block", "sx",        "txlvote", "spork", "mnw",
                                 "mnwb",  "mvote",  "mprop",          "fbs",       "fbvote",  "mn quorum",
                                 "mnb",   "mnp",    "nxtx",           "govobj",    "govobjvote", "mnv"};
    for (int type = 1; type <= 19; ++type) {
        const CInv inv(type, uint256());
        EXPECT_TRUE(inv.IsKnownType());
        EXPECT_STREQ(inv.GetCommand(), names[type - 1]);
        EXPECT_EQ(CInv(names[type - 1], uint256()).type, type);
    }
    EXPECT_STREQ(CInv(MSG_TXLOCK_REQUEST, uint256()).GetCommand(), NetCommand::SX);
    // The name must match an inventory type exactly: a message command that is no inventory type
    // is refused, and so is a known name in upper case.
    EXPECT_EQ(OutOfRangeText([] { CInv("merkleblock", uint256()); }),
              "CInv::CInv(string, uint256): unknown type 'merkleblock'");
    EXPECT_EQ(OutOfRangeText([] { CInv("ERROR", uint256()); }), "CInv::CInv(string, uint256): unknown type 'ERROR'");
    EXPECT_EQ(OutOfRangeText([] { CInv("TX", uint256()); }), "CInv::CInv(string, uint256): unknown type 'TX'");
}

TEST(Inventory, UnknownTypesAreKeptAndPrintAsNumbers)
{
    const uint256 hash = HashOf(0x01, 0xab);
    const std::string hex = hash.ToString();
    EXPECT_EQ(CInv(MSG_BLOCK, hash).ToString(), "block " + hex);
    EXPECT_EQ(CInv(MSG_FILTERED_BLOCK, hash).ToString(), "filtered block " + hex);
    // 0 and 20 lie just outside the known range of 1 to 19. The negative values show the two
    // notations: -1 prints as 0xffffffff in ToString but as "type=-1" in the exception text.
    const struct {
        int type;
        const char* printed;
    } unknown[] = {{0, "0x00000000"}, {20, "0x00000014"}, {-1, "0xffffffff"}, {INT32_MIN, "0x80000000"}};
    for (const auto& u : unknown) {
        const CInv inv(u.type, hash);
        EXPECT_EQ(inv.type, u.type);
        EXPECT_FALSE(inv.IsKnownType());
        EXPECT_EQ(inv.ToString(), std::string(u.printed) + " " + hex);
        EXPECT_EQ(OutOfRangeText([&] { inv.GetCommand(); }),
                  "CInv::GetCommand(): type=" + std::to_string(u.type) + " unknown type");
    }
    EXPECT_EQ(CInv().type, 0);
    EXPECT_TRUE(CInv().hash.IsNull());
}

TEST(Inventory, OrderAndSerializedForm)
{
    // Type decides first, signed; then the first differing hash byte in storage order.
    EXPECT_LT(CInv(1, HashOf(0xff)), CInv(2, HashOf(0x00)));
    // Compared as unsigned, -1 would be the largest type and this would fail.
    EXPECT_LT(CInv(-1, HashOf(0xff)), CInv(0, HashOf(0x00)));
    // The last bytes are ordered the other way round, so a comparison starting at the far end
    // would give the opposite answer.
    EXPECT_LT(CInv(1, HashOf(0x01, 0xff)), CInv(1, HashOf(0x02, 0x00)));
    // Hash bytes compare as unsigned: as a signed char, 0x80 would be -128 and sort before 0x7f.
    EXPECT_LT(CInv(1, HashOf(0x7f)), CInv(1, HashOf(0x80)));
    // Equal items must not be less than each other, or ordered containers would break.
    EXPECT_FALSE(CInv(1, HashOf(3)) < CInv(1, HashOf(3)));

    const CInv inv(MSG_TX, HashOf(0x11, 0x22));
    const std::string hex = SerializedHex(inv, SER_NETWORK, PROTOCOL_VERSION);
    // Type 1 as four little-endian bytes, then the hash in storage order: 11, thirty zero bytes
    // (60 digits), 22.
    EXPECT_EQ(hex, "01000000" "11" + std::string(60, '0') + "22");
    EXPECT_EQ(hex.size(), 72u);  // 36 bytes
    CDataStream stream(ParseHex("ffffffff" + std::string(64, 'e')), SER_NETWORK, PROTOCOL_VERSION);
    CInv read;
    stream >> read;
    // Reading does not reject an unknown type; it surfaces only when GetCommand is called.
    EXPECT_EQ(read.type, -1);
    EXPECT_EQ(read.hash.begin()[0], 0xee);
}

TEST(PeerAddress, DefaultsAndInit)
{
    const CPeerAddress empty;
    EXPECT_EQ(empty.nTime, 100000000u);
    EXPECT_EQ(empty.nServices, 0u);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(empty), CNetEndpoint());

    CPeerAddress address(CNetEndpoint(Addr("1.2.3.4"), 7899), NODE_NETWORK | NODE_BLOOMFILTER);
    // NODE_NETWORK is 1 and NODE_BLOOMFILTER is 4, which gives 5.
    EXPECT_EQ(address.nServices, 5u);
    EXPECT_EQ(address.nTime, 100000000u);
    address.nTime = 123;
    // Resets services and time but keeps the endpoint, as the ToString check below shows.
    address.Init();
    EXPECT_EQ(address.nServices, 0u);
    EXPECT_EQ(address.nTime, 100000000u);
    EXPECT_EQ(address.ToString(), "1.2.3.4:7899");
}

TEST(PeerAddress, ThreeSerializedForms)
{
    CPeerAddress address(CNetEndpoint(Addr("1.2.3.4"), 7899), NODE_NETWORK);
    address.nTime = 0x5a0b0c0d;
    const std::string services = "0100000000000000";
    // Sixteen address bytes with the IPv4-mapped prefix, then the port in big-endian order: 7899
    // is 0x1edb. The other integers of the record are little-endian.
    const std::string endpoint = "00000000000000000000ffff01020304" "1edb";
    const std::string time = "0d0c0b5a";
    struct Case {
        int nType;
        int nVersion;
        std::string hex;
    };
    // Services and endpoint take 8 + 18 = 26 bytes, and the time adds 4. The disk form puts the
    // stream version in front for another 4: 5020200 is 0x4c9a28, written as 289a4c00.
    const Case cases[] = {
        {SER_NETWORK, CADDR_TIME_VERSION, time + services + endpoint},                      // 30 bytes
        {SER_NETWORK, PROTOCOL_VERSION, time + services + endpoint},
        {SER_NETWORK, CADDR_TIME_VERSION - 1, services + endpoint},                         // 26 bytes
        {SER_GETHASH, PROTOCOL_VERSION, services + endpoint},                               // never a time
        {SER_NETWORK | SER_GETHASH, PROTOCOL_VERSION, services + endpoint},
        {SER_DISK, 5020200, "289a4c00" + time + services + endpoint},                        // 34 bytes
        {SER_DISK, 100, "64000000" + time + services + endpoint},                            // time whatever the version
        {SER_DISK | SER_GETHASH, 100, "64000000" + time + services + endpoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.nType << " version " << c.nVersion);
        EXPECT_EQ(SerializedHex(address, c.nType, c.nVersion), c.hex);
        // The computed size must agree with what is really written; two hex digits stand for one
        // byte.
        EXPECT_EQ(address.GetSerializeSize(c.nType, c.nVersion) * 2, c.hex.size());

        // Reading follows the same rule; a form without a time reads back the initial time.
        CDataStream stream(ParseHex(c.hex), c.nType, c.nVersion);
        CPeerAddress read;
        // Values that no case expects, so a field the reader leaves untouched is noticed, above
        // all the time in a form that carries none.
        read.nTime = 7;
        read.nServices = 9;
        stream >> read;
        EXPECT_TRUE(stream.empty());
        EXPECT_EQ(static_cast<const CNetEndpoint&>(read), static_cast<const CNetEndpoint&>(address));
        EXPECT_EQ(read.nServices, address.nServices);
        // 26 bytes is the form without a time; the longer ones, 30 and 34 bytes, carry it.
        const bool fHasTime = c.hex.size() > 2 * 26;
        EXPECT_EQ(read.nTime, fHasTime ? address.nTime : PEER_ADDRESS_TIME_INIT);
    }
}

TEST(PeerAddress, TruncatedEntriesThrowTheStreamsEndOfData)
{
    const std::string full = "0d0c0b5a" "0100000000000000" "00000000000000000000ffff01020304" "1edb";
    // Nothing at all, the time alone, and one byte short of the full 30.
    for (size_t cut : {size_t(0), size_t(4), size_t(29)}) {
        CDataStream stream(ParseHex(full.substr(0, 2 * cut)), SER_NETWORK, PROTOCOL_VERSION);
        CPeerAddress read;
        EXPECT_THROW(stream >> read, std::ios_base::failure) << cut;
    }
}

TEST(MessageHeader, ConstructionCommandAndWireForm)
{
    const unsigned char start[4] = {0xbf, 0x0c, 0x6b, 0xbd};
    const CMessageHeader blank(start);
    EXPECT_EQ(blank.GetCommand(), "");
    // A header that was never filled in carries a size above MAX_SIZE, which IsValid refuses.
    EXPECT_EQ(blank.nMessageSize, 0xFFFFFFFFu);

    const CMessageHeader header(start, "verack", 0x0102);
    EXPECT_EQ(header.GetCommand(), "verack");
    // Start bytes, the command padded with NULs to 12, the size 0x0102 in little-endian order, and
    // a checksum of zero, since the constructor gets no payload to compute it from.
    EXPECT_EQ(SerializedHex(header, SER_NETWORK, INIT_PROTO_VERSION),
              "bf0c6bbd" "76657261636b000000000000" "02010000" "00000000");
    EXPECT_EQ(CMessageHeader::HEADER_SIZE, 24u);

    // A longer command is cut at 12 characters, with no terminating NUL.
    const CMessageHeader twelve(start, "abcdefghijklmnop", 0);
    EXPECT_EQ(twelve.GetCommand(), "abcdefghijkl");
    EXPECT_TRUE(twelve.IsValid(start));

    CDataStream stream(ParseHex("bf0c6bbd" "6d6e2071756f72756d000000" "00000100" "5df6e0e2"), SER_NETWORK,
                       INIT_PROTO_VERSION);
    CMessageHeader read(start);
    stream >> read;
    EXPECT_EQ(read.GetCommand(), "mn quorum");
    // The size bytes 00 00 01 00 read in little-endian order give 0x10000, or 65536.
    EXPECT_EQ(read.nMessageSize, 0x10000u);
    EXPECT_EQ(HexEncode(read.pchChecksum, read.pchChecksum + 4), "5df6e0e2");
}

TEST(MessageHeader, Validity)
{
    const unsigned char start[4] = {1, 2, 3, 4};
    const unsigned char other[4] = {1, 2, 3, 5};
    struct Case {
        const char* command;  // 12 bytes, NULs included
        uint32_t size;
        bool valid;
    };
    // Characters from space (0x20) to tilde (0x7e) pass, while 0x1f, 0x7f and bytes from 0x80 up
    // do not. After the first NUL, only NULs may follow.
    const Case cases[] = {
        {"ping\0\0\0\0\0\0\0\0", 8, true},
        {" ~~~~~~~~~~~", 0, true},                    // the printable range's ends
        {"\0\0\0\0\0\0\0\0\0\0\0\0", 0, true},         // an empty command is not refused here
        {"ping\0\0\0\0\0\0\0x", 8, false},            // a printable character after a NUL
        {"pi\x1fg\0\0\0\0\0\0\0\0", 8, false},
        {"pi\x7fg\0\0\0\0\0\0\0\0", 8, false},
        {"pi\xc3\xa9\0\0\0\0\0\0\0\0", 8, false},
        {"ping\0\0\0\0\0\0\0\0", 0x02000000, true},    // MAX_SIZE itself
        {"ping\0\0\0\0\0\0\0\0", 0x02000001, false},
        {"ping\0\0\0\0\0\0\0\0", 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        CMessageHeader header(start);
        // Copies all 12 bytes into the field directly; a string copy would stop at the first NUL
        // and lose the stray character behind it.
        std::memcpy(header.pchCommand, c.command, 12);
        header.nMessageSize = c.size;
        LogCapture log;
        EXPECT_EQ(header.IsValid(start), c.valid) << header.GetCommand() << " " << c.size;
        // Only the last start byte differs, which must be enough to refuse even the rows that are
        // valid otherwise.
        EXPECT_FALSE(header.IsValid(other));
        const std::string text = log.Finish();
        // The rows above the limit all use "ping", so the expected text can name it outright.
        if (c.size > MAX_SIZE) {
            EXPECT_NE(text.find("CMessageHeader::IsValid(): (ping, " + std::to_string(c.size) +
                                " bytes) nMessageSize > MAX_SIZE\n"),
                      std::string::npos)
                << text;
        }
    }
}
