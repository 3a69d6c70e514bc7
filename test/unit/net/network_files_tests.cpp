/*
 * Checks the ban list and peers files byte by byte, and how reading and writing them fail. Both
 * use one container: four network start bytes, a payload, and a checksum over the two. Tests
 * either write through the file classes and inspect the bytes, or plant a container of their own
 * and read it. FilledAddrMan supplies an address manager with known contents, and LogCapture with
 * ErrorLines collects the reported errors. The start bytes come from the selected network, so the
 * right one must be selected at each write and read.
 */
#include "net/ban_list_file.h"
#include "net/checksummed_file.h"
#include "net/peers_file.h"

#include "address_makers.h"
#include "crypto/hash.h"
#include "net_test_util.h"
#include "network_data_dir.h"
#include "test_addrman.h"
#include "util/log_capture.h"
#include "util/strencodings.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = boost::filesystem;
using nettest::Addr;

namespace {

using Bytes = std::vector<unsigned char>;

// Follows the network selected at the moment of the call. As a default argument of Container it is
// evaluated anew each time, not once.
Bytes Magic()
{
    return Bytes(Params().MessageStart(), Params().MessageStart() + 4);
}

// The container around a payload: start bytes, payload, checksum of both.
Bytes Container(const Bytes& payload, const Bytes& magic = Magic())
{
    Bytes data = magic;
    data.insert(data.end(), payload.begin(), payload.end());
    // The hash covers the start bytes as well as the payload. With both empty, the result is
    // nothing but the 32-byte hash of no data, which one of the refusal cases uses.
    const uint256 checksum = Hash(data.begin(), data.end());
    data.insert(data.end(), checksum.begin(), checksum.end());
    return data;
}

// Writes the values one after another into a single stream, in argument order. The type of a value
// decides its width, which is why callers spell out int32_t for counts and indexes.
template <typename... T>
Bytes Serialized(const T&... values)
{
    CDataStream s(SER_DISK, CLIENT_VERSION);
    (s << ... << values);
    return Bytes(s.begin(), s.end());
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The "ERROR: " lines of a log text.
std::vector<std::string> ErrorLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while ((pos = text.find("ERROR: ", pos)) != std::string::npos) {
        // On a last line without a newline, end is npos: substr then takes the rest, and the next
        // find starts at npos and ends the loop. Otherwise the search resumes at the newline, so a
        // second "ERROR: " within one line is not counted again.
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// Adds the two default file paths and a filled address manager to the data directory fixture. The
// paths are worked out at each call and not stored, since they depend on the options and the
// network in force.
class NetworkFilesTest : public NetworkDataDirTest
{
protected:
    fs::path PeersPath() const { return NetDir() / "peers.dat"; }
    fs::path BanListPath() const { return NetDir() / "banlist.dat"; }

    // A manager with new entries (one with two references), tried ones and attempts.
    std::unique_ptr<TestAddrMan> FilledAddrMan()
    {
        auto addrman = TestAddrMan::Make();
        addrman->rule = [](int) { return 0; };
        // Forty endpoints with distinct ports, each last seen a minute before the previous one,
        // spread over seven sources (100 to 106). The bloom service bit goes to the even ones, so
        // records differ in their services too.
        for (uint32_t i = 0; i < 40; ++i) {
            CPeerAddress peer = Peer(NthIp4(i << 16 | i), static_cast<uint16_t>(7000 + i), TEST_NOW - 60 * i,
                                     i % 2 ? NODE_NETWORK : NODE_NETWORK | NODE_BLOOMFILTER);
            addrman->Add(peer, NthIp4((100 + i % 7) << 16));
        }
        // Later announcements from other sources give some entries further references.
        for (uint32_t i = 0; i < 40; i += 3) {
            // The sources 120 to 159 do not overlap the first seven, so these are new announcers.
            // The time is one second later than in the first announcement.
            addrman->Add(Peer(NthIp4(i << 16 | i), static_cast<uint16_t>(7000 + i), TEST_NOW - 60 * i + 1),
                         NthIp4((120 + i) << 16));
        }
        // Entries 0, 5, 10 and so on up to 35 get an attempt, and of these 0, 10, 20 and 30 are
        // also marked good. The other four stay new with a failed attempt on record.
        for (uint32_t i = 0; i < 40; i += 5) {
            const CNetEndpoint endpoint(NthIp4(i << 16 | i), static_cast<uint16_t>(7000 + i));
            addrman->AttemptLocked(endpoint, TEST_NOW - 100);
            if (i % 10 == 0) addrman->MarkGood(endpoint, TEST_NOW - 50);
        }
        addrman->AttemptLocked(CNetEndpoint(NthIp4(1 << 16 | 1), 7001), TEST_NOW - 10);
        addrman->rule = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return the manager.
        EXPECT_EQ(addrman->CheckInvariants(), "");
        return addrman;
    }
};

} // namespace

// The 37 bytes are 4 start bytes, 1 count byte and 32 checksum bytes.
TEST_F(NetworkFilesTest, EmptyBanListIs37Bytes)
{
    ASSERT_TRUE(CBanListFile().Write(BanMap()));
    const Bytes file = ReadFileBytes(BanListPath());
    ASSERT_EQ(file.size(), 37u);
    EXPECT_EQ(file, Container(Bytes{0x00}));
    EXPECT_EQ(HexEncode(file.begin(), file.begin() + 5), "fab3b2db00"); // regtest start bytes, count 0

    BanMap map;
    // Put in beforehand so that the empty map after the read shows that reading replaces the
    // contents and does not add to them.
    map[CNetSubnet(Addr("23.1.2.3"))] = CBanEntry();
    ASSERT_TRUE(CBanListFile().Read(map));
    EXPECT_TRUE(map.empty());
}

// A row takes 54 bytes: network 16, netmask 16, valid flag 1, version 4, creation time 8, ban end
// 8 and reason 1. Three rows make a file of 4 + 1 + 162 + 32 = 199 bytes.
TEST_F(NetworkFilesTest, BanListRowsRoundTripByteExactly)
{
    BanMap map;
    CBanEntry a(TEST_NOW, BanReasonManuallyAdded);
    a.nBannedUntil = TEST_NOW + 86400;
    CBanEntry b(TEST_NOW - 7, BanReasonNodeMisbehaving);
    // Eight different bytes, so the row shows their order on disk: 08 first, 01 last.
    b.nBannedUntil = 0x0102030405060708;
    CBanEntry c(1, BanReasonUnknown);
    c.nVersion = 7; // kept as held
    map[CNetSubnet(Addr("23.1.2.3"))] = a;
    map[CNetSubnet(Addr("10.0.0.0"), 8)] = b;
    map[CNetSubnet(Addr("2001:470::"), 32)] = c;
    ASSERT_TRUE(CBanListFile().Write(map));

    const Bytes file = ReadFileBytes(BanListPath());
    ASSERT_EQ(file.size(), 4u + 1u + 3u * 54u + 32u);
    EXPECT_EQ(file[4], 3);
    // Rows in subnet order: ::ffff:10.0.0.0/8 first (by network bytes), then ::ffff:23.1.2.3, then 2001:470::.
    const std::string firstRow = HexEncode(file.begin() + 5, file.begin() + 5 + 54);
    // The creation time 1499999993 is 0x59682ef9, stored with its low byte first as f92e6859 and
    // four zero bytes.
    EXPECT_EQ(firstRow,
              "00000000000000000000ffff0a000000"  // network
              "ffffffffffffffffffffffffff000000"  // netmask
              "01"                                // valid
              "01000000"                          // version
              "f92e685900000000"                  // created: TEST_NOW - 7
              "0807060504030201"                  // banned until
              "01");                              // reason
    // The version lies 33 bytes into a row, behind network, netmask and flag. The second row has
    // the default 1 and the third the 7 set above, which must survive unchanged.
    EXPECT_EQ(HexEncode(file.begin() + 5 + 54 + 33, file.begin() + 5 + 54 + 37), "01000000");
    EXPECT_EQ(HexEncode(file.begin() + 5 + 108 + 33, file.begin() + 5 + 108 + 37), "07000000");

    BanMap read;
    ASSERT_TRUE(CBanListFile().Read(read));
    EXPECT_EQ(read, map);
    const fs::path copy = NetDir() / "copy.dat";
    // Writing what was read must give the same bytes again; equal maps alone would not show a
    // difference in the file layout.
    ASSERT_TRUE(CBanListFile(copy).Write(read));
    EXPECT_EQ(ReadFileBytes(copy), file);
}

// The payload is built by hand because a BanMap cannot hold one subnet twice. It announces two
// rows, and after the read the entry created at 100 is left while the one created at 200 is
// dropped.
TEST_F(NetworkFilesTest, BanListKeepsTheFirstOfTwoEqualRows)
{
    const CNetSubnet subnet(Addr("23.1.2.3"));
    CBanEntry first(100, BanReasonManuallyAdded);
    CBanEntry second(200, BanReasonNodeMisbehaving);
    Bytes payload{0x02};
    Append(payload, Serialized(subnet, first));
    Append(payload, Serialized(subnet, second));
    WriteFileBytes(BanListPath(), Container(payload));

    BanMap map;
    ASSERT_TRUE(CBanListFile().Read(map));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(subnet), first);
}

// Every reader failure: false and exactly one "ERROR: " line.
TEST_F(NetworkFilesTest, CorruptShortForeignAndMalformedFilesAreRefused)
{
    ASSERT_TRUE(CBanListFile().Write(BanMap{{CNetSubnet(Addr("23.1.2.3")), CBanEntry(5, BanReasonManuallyAdded)}}));
    auto good = FilledAddrMan();
    ASSERT_TRUE(CPeersFile().Write(*good));
    const Bytes goodBan = ReadFileBytes(BanListPath());
    const Bytes goodPeers = ReadFileBytes(PeersPath());

    // These two files are intact containers with the start bytes of the main network, so their
    // checksums hold. Regtest must be selected again before the cases run, or the readers would
    // accept them.
    SelectParams("main");
    ASSERT_TRUE(CBanListFile(root / "main-ban.dat").Write(BanMap()));
    ASSERT_TRUE(CPeersFile(root / "main-peers.dat").Write(*good));
    SelectParams("regtest");

    struct Case {
        const char* name;
        std::function<Bytes(const Bytes& good)> make; // nullptr: no file at all
        std::string errorStart;
    };
    // Makes a case that flips the lowest bit of one byte in a copy, leaving the good bytes for the
    // next case. A position past the end means the last byte: 100000 lies beyond both files and so
    // hits the checksum.
    auto flipped = [](size_t at) {
        return [at](const Bytes& g) {
            Bytes b = g;
            b[at < b.size() ? at : b.size() - 1] ^= 0x01;
            return b;
        };
    };
    // The messages show the order of the checks. A flipped start byte is reported as a checksum
    // mismatch, so the checksum comes before the start bytes. The last two cases carry a correct
    // checksum and therefore get further: one has no start bytes to read, the other keeps 26
    // payload bytes, less than one ban row or one bucket key needs.
    const std::vector<Case> cases = {
        {"missing", nullptr, "ERROR: Read: Failed to open file "},
        {"empty", [](const Bytes&) { return Bytes(); }, "ERROR: Read: Deserialize or I/O error - CAutoFile::read: end of file"},
        {"shorter than a checksum", [](const Bytes& g) { return Bytes(g.begin(), g.begin() + 31); },
         "ERROR: Read: Deserialize or I/O error - CAutoFile::read: end of file"},
        {"first start byte flipped", flipped(0), "ERROR: Read: Checksum mismatch, data corrupted"},
        {"payload byte flipped", flipped(4), "ERROR: Read: Checksum mismatch, data corrupted"},
        {"middle byte flipped", flipped(20), "ERROR: Read: Checksum mismatch, data corrupted"},
        {"checksum byte flipped", flipped(100000), "ERROR: Read: Checksum mismatch, data corrupted"},
        {"only a checksum", [](const Bytes&) { return Container(Bytes(), Bytes()); },
         "ERROR: Read: Deserialize or I/O error - CDataStream::read(): end of data"},
        {"cut short, checksum fixed", [](const Bytes& g) { return Container(Bytes(g.begin() + 4, g.begin() + 30)); },
         "ERROR: Read: Deserialize or I/O error - "},
    };
    for (const char* kind : {"banlist", "peers"}) {
        const bool fPeers = std::string(kind) == "peers";
        const fs::path path = fPeers ? PeersPath() : BanListPath();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            // The file of the previous case, or the good one at first, must be gone, or the
            // "missing" case would find something to read.
            fs::remove(path);
            if (c.make) WriteFileBytes(path, c.make(fPeers ? goodPeers : goodBan));
            // Capturing starts after the file has been planted and ends right after the read, so
            // the single expected error line belongs to the reader.
            LogCapture capture;
            bool fRead;
            auto addrman = TestAddrMan::Make();
            if (fPeers) {
                fRead = CPeersFile().Read(*addrman);
            } else {
                BanMap map;
                fRead = CBanListFile().Read(map);
            }
            const std::vector<std::string> errors = ErrorLines(capture.Finish());
            EXPECT_FALSE(fRead);
            ASSERT_EQ(errors.size(), 1u);
            // rfind with position 0 tests for a prefix. The rest of the line, such as the system's
            // own error text, is left open.
            EXPECT_EQ(errors[0].rfind(c.errorStart, 0), 0u) << errors[0];
            if (!c.make) {
                EXPECT_EQ(errors[0], c.errorStart + path.string());
            }
            EXPECT_EQ(addrman->size(), 0u);
        }
        SCOPED_TRACE(std::string(kind) + ": another network");
        // Overwrites the file left by the last case. Its checksum is right, so here the start
        // bytes are what gets it refused.
        fs::copy_file(root / (fPeers ? "main-peers.dat" : "main-ban.dat"), path, fs::copy_option::overwrite_if_exists);
        LogCapture capture;
        BanMap map;
        auto addrman = TestAddrMan::Make();
        EXPECT_FALSE(fPeers ? CPeersFile().Read(*addrman) : CBanListFile().Read(map));
        EXPECT_EQ(ErrorLines(capture.Finish()), std::vector<std::string>{"ERROR: Read: Invalid network magic number"});
    }
}

// The containers are well formed, so each failure arises while the payload is being read. The
// manager is filled before each read, and its emptiness afterwards is therefore the work of the
// failed read.
TEST_F(NetworkFilesTest, BadPeersHeadersLeaveTheManagerEmpty)
{
    const Bytes key = Serialized(TestBucketKey());
    struct Case {
        const char* name;
        Bytes payload;
        std::string error;
    };
    // Builds a peers payload: format byte 1, key length, key, the two entry counts, the bucket
    // field and 1024 empty bucket lists. The key is written at full length whatever keySize says,
    // and no entries follow whatever the counts say. A case can thus spoil one field alone.
    auto header = [&key](uint8_t keySize, int32_t nNew, int32_t nTried) {
        Bytes p{0x01, keySize};
        Append(p, key);
        // The bucket field is the bucket count with bit 30 flipped: 1024 is 0x400, which gives
        // 0x40000400.
        Append(p, Serialized(nNew, nTried, int32_t{0x40000400}));
        for (int b = 0; b < 1024; ++b) Append(p, Serialized(int32_t{0}));
        return p;
    };
    const Case cases[] = {
        {"key length 31", header(31, 0, 0), "Incorrect keysize in addrman deserialization"},
        {"key length 0", header(0, 0, 0), "Incorrect keysize in addrman deserialization"},
        {"negative new count", header(32, -1, 0), "Negative entry count in addrman deserialization"},
        {"negative tried count", header(32, 0, -5), "Negative entry count in addrman deserialization"},
        {"more entries than the file holds", header(32, 3, 0), "CDataStream::read(): end of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(PeersPath(), Container(c.payload));
        auto addrman = FilledAddrMan();
        LogCapture capture;
        EXPECT_FALSE(CPeersFile().Read(*addrman));
        const std::vector<std::string> errors = ErrorLines(capture.Finish());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("ERROR: Read: Deserialize or I/O error - " + c.error, 0), 0u) << errors[0];
        EXPECT_EQ(addrman->size(), 0u);
        EXPECT_FALSE(addrman->Select().IsValid());
        EXPECT_EQ(addrman->CheckInvariants(), "");
    }
    // The empty manager's own file is fine.
    WriteFileBytes(PeersPath(), Container(header(32, 0, 0)));
    // Filled once more, so that a size of 0 shows a successful read replacing the old entries.
    auto addrman = FilledAddrMan();
    EXPECT_TRUE(CPeersFile().Read(*addrman));
    EXPECT_EQ(addrman->size(), 0u);
}

// Follows the payload from its header through the first entry, then checks that reading and
// writing again gives the same file.
TEST_F(NetworkFilesTest, PeersLayoutAndByteExactRoundTrip)
{
    auto addrman = FilledAddrMan();
    const PeersPayload before = PeersPayload::Of(*addrman);
    ASSERT_GT(before.nTried, 0);
    ASSERT_GT(before.nNew, 0);
    // Sums the slots over all buckets. If there are more slots than new entries, at least one
    // entry must be listed more than once, which is the case the bucket lists have to preserve.
    size_t nRefs = 0;
    for (const auto& bucket : before.vBuckets) nRefs += bucket.size();
    ASSERT_GT(nRefs, static_cast<size_t>(before.nNew)); // some entry holds several slots

    ASSERT_TRUE(CPeersFile().Write(*addrman));
    const Bytes file = ReadFileBytes(PeersPath());
    // The 46 header bytes are format 1, key length 1, key 32, and three four-byte numbers. Then
    // come 62 bytes for an entry, four for the length of each bucket list, four for each listed
    // index, and the checksum.
    ASSERT_EQ(file.size(), 4 + 46 + 62 * static_cast<size_t>(before.nNew + before.nTried) + 4 * 1024 + 4 * nRefs + 32);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Magic());
    EXPECT_EQ(file[4], 1);
    EXPECT_EQ(file[5], 32);
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 38), Serialized(TestBucketKey()));
    EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 50), Serialized(before.nNew, before.nTried, int32_t{0x40000400}));
    // 0x40000400 with its low byte first.
    EXPECT_EQ(HexEncode(file.begin() + 46, file.begin() + 50), "00040040");
    // The first entry record: writer's version, last-seen time, services, address, port (big-endian),
    // source, last success, attempts.
    const CAddrManEntry& e = before.vNew[0];
    Bytes record = Serialized(int32_t{5020200}, e.nTime, e.nServices);
    // The cast to the base class writes the 16 address bytes alone instead of the whole entry.
    Append(record, Serialized(static_cast<const CNetAddress&>(e)));
    // The port is pushed by hand because Serialized would put the low byte first. Port 7000 is
    // 0x1b58 and must appear as 1b 58.
    record.push_back(static_cast<unsigned char>(e.GetPort() >> 8));
    record.push_back(static_cast<unsigned char>(e.GetPort() & 0xff));
    Append(record, Serialized(e.addrSource, e.nLastGoodTime, e.nAttemptCount));
    // 4 + 4 + 8 + 16 + 2 + 16 + 8 + 4 bytes, in the order of the fields.
    ASSERT_EQ(record.size(), 62u);
    EXPECT_EQ(Bytes(file.begin() + 50, file.begin() + 112), record);

    // Read back: the same key, entries and slots; attempt times are not kept.
    auto loaded = TestAddrMan::Make();
    loaded->Clear(); // a key of its own, replaced by the file's
    ASSERT_TRUE(CPeersFile().Read(*loaded));
    EXPECT_EQ(loaded->CheckInvariants(), "");
    EXPECT_EQ(loaded->size(), addrman->size());
    const PeersPayload after = PeersPayload::Of(*loaded);
    EXPECT_EQ(after.key, before.key);
    EXPECT_EQ(after.vBuckets, before.vBuckets);
    ASSERT_EQ(after.vTried.size(), before.vTried.size());
    // Compared by serialized bytes, which leave out the last attempt time: that one is expected to
    // differ.
    for (int i = 0; i < before.nNew; ++i) EXPECT_EQ(Serialized(after.vNew[i]), Serialized(before.vNew[i]));
    for (int i = 0; i < before.nTried; ++i) EXPECT_EQ(Serialized(after.vTried[i]), Serialized(before.vTried[i]));
    // Select hands out one entry at a time, so repeated draws sample the manager. The original had
    // attempts at TEST_NOW - 100 and TEST_NOW - 10, and a 0 shows that they were not stored.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(loaded->Select().nLastAttemptTime, 0);

    const fs::path copy = NetDir() / "copy.dat";
    ASSERT_TRUE(CPeersFile(copy).Write(*loaded));
    EXPECT_EQ(ReadFileBytes(copy), file);
}

TEST_F(NetworkFilesTest, AnotherBucketCountPlacesEntriesByTheirSources)
{
    auto addrman = FilledAddrMan();
    const PeersPayload saved = PeersPayload::Of(*addrman);

    // The same entries under a field announcing 512 buckets, with 512 lists that must be ignored.
    Bytes payload{0x01, 0x20};
    Append(payload, Serialized(saved.key, saved.nNew, saved.nTried, int32_t{512 ^ (1 << 30)}));
    for (const CAddrManEntry& e : saved.vNew) Append(payload, Serialized(e));
    for (const CAddrManEntry& e : saved.vTried) Append(payload, Serialized(e));
    // Each list names index 0 alone. If the reader followed them, entry 0 would have many slots
    // and the others none, and the slot checks below would fail.
    for (int b = 0; b < 512; ++b) Append(payload, Serialized(int32_t{1}, int32_t{0}));
    WriteFileBytes(PeersPath(), Container(payload));

    auto loaded = TestAddrMan::Make();
    ASSERT_TRUE(CPeersFile().Read(*loaded));
    EXPECT_EQ(loaded->CheckInvariants(), "");
    const PeersPayload after = PeersPayload::Of(*loaded);
    // Tried entries have no lists in the file, so a different bucket count costs none of them.
    EXPECT_EQ(after.nTried, saved.nTried);
    // Every kept new entry holds exactly one slot: the one its own source gives.
    std::set<std::pair<int, int>> taken;
    size_t nExpected = 0;
    for (const CAddrManEntry& e : saved.vNew) {
        const int bucket = e.GetNewBucket(saved.key);
        // Repeats the placement in file order: insert reports true only for the first entry to
        // claim a bucket and position, so an entry that meets a taken slot is not expected back.
        if (taken.insert({bucket, e.GetBucketPosition(saved.key, true, bucket)}).second) ++nExpected;
    }
    EXPECT_EQ(static_cast<size_t>(after.nNew), nExpected);
    for (const CAddrManEntry& e : after.vNew) {
        EXPECT_EQ(after.RefCount(e), 1);
        const int bucket = e.GetNewBucket(saved.key);
        const std::vector<int32_t>& list = after.vBuckets[bucket];
        // The slot must be in the very bucket worked out from the entry's own source, not just in
        // some bucket.
        EXPECT_NE(std::find(list.begin(), list.end(), after.NewIndex(e)), list.end());
        const CAddrManEntry* original = saved.Find(e);
        // Fatal, since the next step dereferences the pointer.
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(Serialized(e), Serialized(*original)); // history kept
    }
}

TEST_F(NetworkFilesTest, CollidingAndRepeatedRecordsAreDropped)
{
    // Two tried records for one tried slot, and a new record repeated.
    const CNetAddress x = NthIp4(5 << 16);
    const CAddrManEntry ex(Peer(x, 7899, TEST_NOW), x);
    // The bucket and position of x among the tried entries; y must match both to compete for the
    // same slot.
    const int kb = ex.GetTriedBucket(TestBucketKey());
    const int kp = ex.GetBucketPosition(TestBucketKey(), false, kb);
    CNetAddress y;
    // Starts at 1 so that y differs from x, and is bounded so that the search ends. If nothing
    // matches, y stays a default address, which is not valid, and the assertion below stops the
    // test.
    for (uint32_t k = 1; k < 100000; ++k) {
        const CAddrManEntry ey(Peer(NthIp4((5 << 16) + k), 7899, TEST_NOW), x);
        const int b = ey.GetTriedBucket(TestBucketKey());
        if (b == kb && ey.GetBucketPosition(TestBucketKey(), false, b) == kp) {
            y = NthIp4((5 << 16) + k);
            break;
        }
    }
    ASSERT_TRUE(y.IsValid());
    const CAddrManEntry ey(Peer(y, 7899, TEST_NOW), x);
    const CAddrManEntry n0(Peer(NthIp4(9 << 16), 7899, TEST_NOW), x);

    Bytes payload{0x01, 0x20};
    Append(payload, Serialized(TestBucketKey(), int32_t{2}, int32_t{2}, int32_t{0x40000400}));
    // The order matters: new entries come before tried ones, so the counts 2 and 2 make n0 indexes
    // 0 and 1, followed by ex and ey.
    Append(payload, Serialized(n0, n0, ex, ey));
    const int nb = n0.GetNewBucket(TestBucketKey());
    for (int b = 0; b < 1024; ++b) {
        // Index 1, the repeated record, is listed beside index 0 in a bucket of its own.
        if (b == nb) Append(payload, Serialized(int32_t{1}, int32_t{0}));
        else if (b == (nb + 1) % 1024) Append(payload, Serialized(int32_t{1}, int32_t{1}));
        else Append(payload, Serialized(int32_t{0}));
    }
    WriteFileBytes(PeersPath(), Container(payload));

    // The collision message belongs to this category, so it must be on before the read.
    UseLogCategories({"addrman"});
    LogCapture capture;
    auto loaded = TestAddrMan::Make();
    ASSERT_TRUE(CPeersFile().Read(*loaded));
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("addrman lost 1 new and 1 tried addresses due to collisions\n"), std::string::npos) << text;
    // Four records minus one repeated and one displaced leave n0 and x. Of two tried records for
    // one slot, the earlier in the file keeps it.
    EXPECT_EQ(loaded->size(), 2u);
    EXPECT_EQ(loaded->CheckInvariants(), "");
    const PeersPayload after = PeersPayload::Of(*loaded);
    ASSERT_EQ(after.vTried.size(), 1u);
    EXPECT_EQ(static_cast<const CNetAddress&>(after.vTried[0]), x);
    // The list entry for the dropped index 1 gave n0 no second slot.
    EXPECT_EQ(after.RefCount(n0), 1);
}

TEST_F(NetworkFilesTest, WritingGoesThroughATemporaryName)
{
    // Two strong bytes 0xab 0x01 name the file "peers.dat.01ab".
    SetStrongRandomFunctionForTesting([](unsigned char* buf, int num) {
        for (int i = 0; i < num; ++i) buf[i] = i == 0 ? 0xab : 0x01;
        return 1;
    });
    const fs::path temporary = MakeTemporaryFilePath(PeersPath());
    // From here on the digits are no longer fixed, so the next name is checked against a pattern
    // only.
    SetStrongRandomFunctionForTesting(nullptr);
    EXPECT_EQ(temporary, NetDir() / "peers.dat.01ab");
    EXPECT_TRUE(std::regex_match(MakeTemporaryFilePath(BanListPath()).filename().string(),
                                 std::regex("banlist\\.dat\\.[0-9a-f]{4}")));

    // A write replaces the old file and leaves nothing else behind.
    WriteFileBytes(PeersPath(), Bytes{1, 2, 3});
    auto addrman = FilledAddrMan();
    ASSERT_TRUE(CPeersFile().Write(*addrman));
    ASSERT_TRUE(CBanListFile().Write(BanMap()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(NetDir())) names.push_back(entry.path().filename().string());
    // Directory iteration has no promised order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"banlist.dat", "peers.dat"}));
    EXPECT_GT(fs::file_size(PeersPath()), 3u);

    // Failures: the temporary file cannot be opened, or cannot be renamed into place.
    LogCapture capture;
    EXPECT_FALSE(CPeersFile(root / "no-such-dir" / "peers.dat").Write(*addrman));
    // A directory under the target name makes the rename fail after the temporary file has been
    // written.
    fs::create_directories(root / "blocked" / "banlist.dat");
    EXPECT_FALSE(CBanListFile(root / "blocked" / "banlist.dat").Write(BanMap()));
    const std::vector<std::string> errors = ErrorLines(capture.Finish());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(std::regex_match(errors[0], std::regex("ERROR: Write: Failed to open file .*/no-such-dir/peers\\.dat\\.[0-9a-f]{4}")))
        << errors[0];
    EXPECT_EQ(errors[1], "ERROR: Write: Rename-into-place failed");
}

TEST_F(NetworkFilesTest, AWriteThatCannotReachTheDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    // A file-size limit fails writes as a full disk does: the 37-byte ban list only at the flush of
    // the buffered write, the larger peers payload there or already at the write. (The limit also
    // holds for the log file, so the error lines are not read here.)
    const Bytes old{1, 2, 3};
    WriteFileBytes(PeersPath(), old);
    WriteFileBytes(BanListPath(), old);
    auto addrman = FilledAddrMan();
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write itself fail with an error
    // that the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    // Only the soft limit is lowered, so it can be raised again without privileges. 16 bytes is
    // below the size of both files.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The results are kept and checked later, because a failing expectation would print while the
    // limit still holds for this process's output files.
    const bool fPeersWritten = CPeersFile().Write(*addrman);
    const bool fBansWritten = CBanListFile().Write(BanMap());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(fPeersWritten);
    EXPECT_FALSE(fBansWritten);
    // The old three bytes are intact because the new content goes to a temporary name first.
    EXPECT_EQ(ReadFileBytes(PeersPath()), old);
    EXPECT_EQ(ReadFileBytes(BanListPath()), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(NetDir())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"banlist.dat", "peers.dat"}));
}

TEST_F(NetworkFilesTest, LoadAndSaveAddresses)
{
    UseLogCategories({"net"});
    auto addrman = FilledAddrMan();
    {
        LogCapture capture;
        // Loading without a file returns false, empties the manager and writes an empty peers.dat
        // in its place, hence the "Flushed 0 addresses" line.
        EXPECT_FALSE(LoadAddresses(*addrman));
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("Invalid or missing peers.dat; recreating\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Flushed 0 addresses to peers.dat  "), std::string::npos) << text;
    }
    EXPECT_EQ(addrman->size(), 0u);
    ASSERT_TRUE(fs::exists(PeersPath()));

    auto filled = FilledAddrMan();
    SaveAddresses(*filled);
    {
        LogCapture capture;
        EXPECT_TRUE(LoadAddresses(*addrman));
        const std::string text = capture.Finish();
        // The number of milliseconds varies from run to run, so it is matched by a pattern while
        // the address count is exact.
        EXPECT_TRUE(std::regex_search(text, std::regex(FormatToString("Loaded %d addresses from peers.dat  [0-9]+ms\n",
                                                                      filled->size()))))
            << text;
    }
    EXPECT_EQ(addrman->size(), filled->size());
}
