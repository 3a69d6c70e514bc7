// The cache-file envelope: its layout, what Read makes of damaged, foreign and odd files, what
// Load and Dump do with each result, and the list and answered-request contents inside it.
#include "masternode/flat_file_cache.h"
#include "masternode/masternode_cache_files.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "serialize/version.h"

#include "net/network_data_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using Bytes = std::vector<unsigned char>;

// Gives 10.0.0.n for small n: the sum is made in host order and htonl turns it into the network
// order that in_addr holds. Different numbers give different map keys.
CNetAddress TestAddress(uint32_t n)
{
    in_addr ipv4;
    ipv4.s_addr = htonl(0x0a000000u + n);
    return CNetAddress(ipv4);
}

// All 32 bytes get the same value, so the hash reads the same in either byte order and differs for
// each b.
uint256 TestHash(unsigned char b)
{
    uint256 hash;
    std::memset(hash.begin(), b, hash.size());
    return hash;
}

// The content alone, without magic text, network bytes or checksum. Stream type and version are
// the ones used for disk, so the bytes can be compared with those inside a written file.
Bytes Serialized(const CCacheContent& content)
{
    CDataStream s(SER_DISK, CLIENT_VERSION);
    content.WriteTo(s);
    return Bytes(s.begin(), s.end());
}

// A file of any bytes with a checksum that matches them.
Bytes WithChecksum(Bytes data)
{
    const uint256 checksum = Hash(data.begin(), data.end());
    data.insert(data.end(), checksum.begin(), checksum.end());
    return data;
}

// A manager holding one record in each stored member.
void FillManager(CMasternodeMan& man)
{
    CMasternode mn;
    mn.vin = CTxIn(COutPoint(TestHash(1), 0));
    // Thirty-three bytes beginning with 0x02 have the form of a compressed public key, so the key
    // is stored at full length and not as an empty one.
    Bytes key(33, 0x11);
    key[0] = 0x02;
    mn.pubKeyCollateralAddress = CPubKey(key);
    mn.pubKeyMasternode = CPubKey(key);
    mn.sigTime = 1500000000;
    mn.nProtocolVersion = 70210;
    mn.lastPing.vin = mn.vin;
    man.Add(mn);
    man.mListRequestsIn[TestAddress(1)] = 100;
    man.mListRequestsOut[TestAddress(2)] = 200;
    man.mEntryRequestsOut[COutPoint(TestHash(2), 1)][TestAddress(3)] = 300;
    man.mMnbRecoveryAsked[TestHash(3)] = {400, {TestAddress(4)}};
    man.mMnbRecoveryGoodReplies[TestHash(4)].push_back(CMasternodeBroadcast());
    man.nLastWatchdogVoteTime = 500;
    // The read tests look for this 6 to tell a value loaded from the file from one that was there
    // before.
    man.nNxqCount = 6;
    man.mapSeenAnnouncements[TestHash(5)] = {700, CMasternodeBroadcast()};
    man.mapSeenPings[TestHash(6)] = CMasternodePing();
}

// Gives each test a network data directory and an empty global registry. The tests here mostly
// fill managers of their own, but the global ones are cleared as well so that nothing carries
// over.
class FlatFileCacheTest : public NetworkDataDirTest
{
protected:
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        masternodeRegistry.ClearAll();
    }
    void TearDown() override
    {
        masternodeRegistry.ClearAll();
        fulfilledRequestMan.Clear();
        NetworkDataDirTest::TearDown();
    }
    CFlatFileCache ListFile() const { return MasternodeListCacheFile(); }
    // Spelled out apart from MasternodeListCacheFile, so a changed file name there makes these
    // tests fail.
    fs::path ListPath() const { return NetDir() / "mncache.dat"; }
};

// Expected sizes for one store when empty. The content starts after one length byte, the magic
// text and four network bytes, and the file ends with a 32-byte checksum.
struct LayoutCase {
    const char* name;
    const char* fileName;
    const char* magic;
    size_t nContentBytes;
    size_t nContentStart;
    size_t nFileBytes;
};

// For the list the magic text has 20 characters, so the content starts at 1 + 20 + 4 = 25 and the
// file has 25 + 49 + 32 = 106 bytes. A longer magic text or a new stored member changes these
// numbers.
const LayoutCase LAYOUT_CASES[] = {
    {"masternode_list", "mncache.dat", "magicMasternodeCache", 49, 25, 106},
    {"payment_store", "mnpayments.dat", "magicMasternodePaymentsCache", 2, 33, 67},
    {"fulfilled_requests", "netfulfilled.dat", "magicFulfilledCache", 1, 24, 57},
};

class FlatFileCacheLayout : public FlatFileCacheTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(FlatFileCacheLayout, EmptyStoreFramesItsContent)
{
    const LayoutCase& c = GetParam();
    CMasternodeMan man;
    CFulfilledRequestManager fulfilled;
    CMasternodePayments payments;
    CMasternodeListCache listContent(man);
    CFulfilledRequestCache fulfilledContent(fulfilled);
    CMasternodePaymentsCache paymentsContent(payments);
    const std::string name = c.name;
    // The casts give all three branches the common base type that the conditional operator needs.
    // A name that matches neither of the first two picks the fulfilled requests.
    const CCacheContent& content = name == "masternode_list"  ? static_cast<const CCacheContent&>(listContent)
                                   : name == "payment_store" ? static_cast<const CCacheContent&>(paymentsContent)
                                                             : static_cast<const CCacheContent&>(fulfilledContent);

    const CFlatFileCache file(c.fileName, c.magic);
    ASSERT_TRUE(file.Write(content));
    EXPECT_EQ(file.GetPath(), NetDir() / c.fileName);
    const Bytes bytes = ReadFileBytes(file.GetPath());
    ASSERT_EQ(bytes.size(), c.nFileBytes);

    const size_t nMagic = std::strlen(c.magic);
    // The magic text is stored as a string with its length in front; below 253 characters that
    // length takes a single byte.
    EXPECT_EQ(bytes[0], nMagic);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + nMagic), c.magic);
    EXPECT_EQ(0, std::memcmp(&bytes[1 + nMagic], Params().MessageStart(), 4));
    EXPECT_EQ(c.nContentStart, 5 + nMagic);
    const Bytes content_bytes = Serialized(content);
    EXPECT_EQ(content_bytes.size(), c.nContentBytes);
    EXPECT_TRUE(std::equal(content_bytes.begin(), content_bytes.end(), bytes.begin() + c.nContentStart));
    // The checksum covers everything before it, including the magic text and the network bytes,
    // not just the content.
    const uint256 checksum = Hash(bytes.begin(), bytes.end() - 32);
    EXPECT_TRUE(std::equal(checksum.begin(), checksum.end(), bytes.end() - 32));
    // The file is first written under a temporary name ending in .new, and nothing of it may
    // remain after a successful write.
    EXPECT_FALSE(fs::exists(file.GetPath().string() + ".new"));
}

// Test names may hold only letters, digits and underscores and must not repeat, which the name
// field of each case has to respect.
std::string LayoutName(const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Files, FlatFileCacheLayout, ::testing::ValuesIn(LAYOUT_CASES), LayoutName);

TEST_F(FlatFileCacheTest, EmptyManagerContentIsTheVersionTextEightCountsAndTwoCounters)
{
    CMasternodeMan man;
    // 0x18 is 24, the length of the version text. Together the parts make 1 + 24 + 6 + 16 + 2 = 49
    // bytes, the content size given in LAYOUT_CASES.
    Bytes expected{0x18};
    const std::string version = "CMasternodeMan-Version-7";
    expected.insert(expected.end(), version.begin(), version.end());
    expected.insert(expected.end(), 6, 0x00);  // maps 2 to 7
    expected.insert(expected.end(), 16, 0x00); // the two counters
    expected.insert(expected.end(), 2, 0x00);  // seen announcements and pings
    EXPECT_EQ(Serialized(CMasternodeListCache(man)), expected);
}

// How Read classifies a file, and whether Load lets start-up go on.
struct ReadCase {
    const char* name;
    CacheReadResult result;
    // Dump is held to the same flag: it overwrites a file exactly when Load would go on after
    // reading it.
    bool fLoadGoesOn;
};

class FlatFileCacheRead : public FlatFileCacheTest, public ::testing::WithParamInterface<ReadCase>
{
protected:
    // Puts the case's file in place.
    void MakeFile(const std::string& name)
    {
        CMasternodeMan man;
        FillManager(man);
        CMasternodeListCache content(man);
        // Leaves before anything is written, so there is no file at all.
        if (name == "missing") return;
        ASSERT_TRUE(ListFile().Write(content));
        Bytes bytes = ReadFileBytes(ListPath());
        // One byte less than a checksum, so the file cannot even be split into data and checksum.
        if (name == "under_32_bytes") bytes.resize(31);
        // Byte 40 lies inside the version text, which fills bytes 26 to 49. The checksum is
        // compared before the content is parsed, so the result is a bad checksum and not another
        // version.
        if (name == "flipped_byte") bytes[40] ^= 0x01;
        // The file is just the 32-byte checksum of no data. It passes the checksum test and then
        // fails because there is no magic text to read.
        if (name == "hash_of_nothing") bytes = WithChecksum({});
        if (name == "extra_covered_bytes") {
            // The old checksum is cut off, three bytes are added after the content and a new
            // checksum is made over all of it. The reader stops after the last member and ignores
            // the rest.
            bytes.resize(bytes.size() - 32);
            bytes.insert(bytes.end(), {1, 2, 3});
            bytes = WithChecksum(bytes);
        }
        if (name == "payments_file_under_list_name") {
            CMasternodePayments payments;
            ASSERT_TRUE(CFlatFileCache(ListPath(), "mncache.dat", "magicMasternodePaymentsCache")
                            .Write(CMasternodePaymentsCache(payments)));
            // Must not fall through to the write at the end, which would put the list's bytes back
            // over this file.
            return;
        }
        if (name == "other_network") {
            // The network bytes come from the selected parameters, so the file is written under
            // the test network and regtest is chosen again before anyone reads it.
            SelectParams("test");
            ASSERT_TRUE(CFlatFileCache(ListPath(), "mncache.dat", "magicMasternodeCache").Write(content));
            SelectParams("regtest");
            return;
        }
        WriteFileBytes(ListPath(), bytes);
    }
};

// Files that are damaged, foreign or from another network stop start-up. Unparsable content under
// a matching checksum does not, because the object is emptied and can be used as if new.
const ReadCase READ_CASES[] = {
    {"sound", CACHE_READ_OK, true},
    {"missing", CACHE_NO_FILE, true},
    {"under_32_bytes", CACHE_UNREADABLE, false},
    {"flipped_byte", CACHE_BAD_CHECKSUM, false},
    {"hash_of_nothing", CACHE_BAD_CONTENT, true},
    {"payments_file_under_list_name", CACHE_BAD_MAGIC_TEXT, false},
    {"other_network", CACHE_WRONG_NETWORK, false},
    {"extra_covered_bytes", CACHE_READ_OK, true},
};

TEST_P(FlatFileCacheRead, ClassifiesTheFile)
{
    const ReadCase& c = GetParam();
    MakeFile(c.name);
    CMasternodeMan man;
    // 42 marks the object so that three outcomes can be told apart: 6 was loaded from the file, 0
    // means it was emptied, and 42 means it was not touched.
    man.nNxqCount = 42;
    CMasternodeListCache content(man);
    EXPECT_EQ(ListFile().Read(content, true), c.result);
    if (c.result == CACHE_READ_OK) {
        EXPECT_EQ(man.EntryCount(), 1u);
        EXPECT_EQ(man.nNxqCount, 6);
    } else if (c.result == CACHE_BAD_CONTENT) {
        EXPECT_EQ(man.nNxqCount, 0) << "the object is emptied";
    } else {
        EXPECT_EQ(man.nNxqCount, 42) << "the object is untouched";
    }
}

TEST_P(FlatFileCacheRead, LoadGoesOnOnlyForSoundMissingOrEmptiedFiles)
{
    const ReadCase& c = GetParam();
    MakeFile(c.name);
    CMasternodeMan man;
    CMasternodeListCache content(man);
    EXPECT_EQ(ListFile().Load(content), c.fLoadGoesOn);
}

// Dump reads the file already in place before writing, and when that file would stop start-up it
// returns false and leaves its bytes as they were.
TEST_P(FlatFileCacheRead, DumpKeepsAFileThatStopsStartUp)
{
    const ReadCase& c = GetParam();
    MakeFile(c.name);
    const bool fExisted = fs::exists(ListPath());
    // A missing file has no earlier bytes to read. That case goes on, so only the size of the
    // newly made file is checked.
    const Bytes before = fExisted ? ReadFileBytes(ListPath()) : Bytes();
    CMasternodeMan live;
    CMasternodeListCache content(live);
    EXPECT_EQ(ListFile().Dump(content), c.fLoadGoesOn);
    const Bytes after = ReadFileBytes(ListPath());
    if (c.fLoadGoesOn) {
        // 106 is the size of an empty list file. None of the prepared files has it, so the size
        // shows that the file was really replaced.
        EXPECT_EQ(after.size(), 106u) << "rewritten from the live (empty) manager";
    } else {
        EXPECT_EQ(after, before);
    }
}

std::string ReadName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Files, FlatFileCacheRead, ::testing::ValuesIn(READ_CASES), ReadName);

TEST_F(FlatFileCacheTest, ListRoundTripsByteForByte)
{
    CMasternodeMan man;
    FillManager(man);
    ASSERT_TRUE(ListFile().Write(CMasternodeListCache(man)));
    const Bytes first = ReadFileBytes(ListPath());

    CMasternodeMan loaded;
    CMasternodeListCache content(loaded);
    ASSERT_EQ(ListFile().Read(content), CACHE_READ_OK);
    EXPECT_EQ(loaded.EntryCount(), 1u);
    EXPECT_EQ(loaded.mMnbRecoveryGoodReplies.size(), 1u);
    ASSERT_TRUE(ListFile().Write(content));
    // Comparing whole files also covers the stored members that have no expectation of their own:
    // one that was lost or altered on reading would change the bytes.
    EXPECT_EQ(ReadFileBytes(ListPath()), first);
}

TEST_F(FlatFileCacheTest, OtherVersionTextEmptiesAllButTheRecoveryMaps)
{
    CMasternodeMan man;
    FillManager(man);
    Bytes content = Serialized(CMasternodeListCache(man));
    ASSERT_EQ(content[24], '7');
    // Byte 0 is the text's length and bytes 1 to 24 the text, so byte 24 is the version digit.
    // ReadFrom gets the content directly, without the envelope, so no checksum has to be mended.
    content[24] = '6';
    CDataStream s(content, SER_DISK, CLIENT_VERSION);
    CMasternodeMan loaded;
    CMasternodeListCache(loaded).ReadFrom(s);
    EXPECT_EQ(loaded.EntryCount(), 0u);
    EXPECT_TRUE(loaded.mapEntries.empty());
    EXPECT_TRUE(loaded.mListRequestsIn.empty());
    EXPECT_TRUE(loaded.mListRequestsOut.empty());
    EXPECT_TRUE(loaded.mEntryRequestsOut.empty());
    EXPECT_TRUE(loaded.mapSeenAnnouncements.empty());
    EXPECT_TRUE(loaded.mapSeenPings.empty());
    EXPECT_EQ(loaded.nNxqCount, 0);
    EXPECT_EQ(loaded.nLastWatchdogVoteTime, 0);
    // The two recovery maps keep what was read, although the version differs; all the other
    // members go back to empty or zero.
    EXPECT_EQ(loaded.mMnbRecoveryAsked.size(), 1u);
    EXPECT_EQ(loaded.mMnbRecoveryGoodReplies.size(), 1u);
}

// The list's content with map 2 given as raw bytes and every other member empty.
Bytes ListContentWithEntries(const Bytes& entryMap)
{
    CMasternodeMan empty;
    const Bytes emptyContent = Serialized(CMasternodeListCache(empty));
    // The first 25 bytes are the version text with its length. Byte 25, the zero count of map 2,
    // is left out, so entryMap has to begin with its own count.
    Bytes content(emptyContent.begin(), emptyContent.begin() + 25);
    content.insert(content.end(), entryMap.begin(), entryMap.end());
    content.insert(content.end(), emptyContent.begin() + 26, emptyContent.end());
    return content;
}

// One key and value as they follow each other in the stored map: the outpoint first, then the
// entry.
Bytes EntryBytes(const COutPoint& outpoint, const CMasternode& mn)
{
    CDataStream s(SER_DISK, CLIENT_VERSION);
    s << outpoint << mn;
    return Bytes(s.begin(), s.end());
}

TEST_F(FlatFileCacheTest, RepeatedListKeyKeepsTheFirstEntry)
{
    const COutPoint outpoint(TestHash(1), 0);
    CMasternode first;
    first.vin = CTxIn(outpoint);
    first.nProtocolVersion = 1;
    CMasternode second;
    second.vin = CTxIn(outpoint);
    second.nProtocolVersion = 2;
    // Braces make this a vector of one byte with the value 2, the number of entries that follow,
    // and not a vector of two bytes.
    Bytes map{2};
    for (const CMasternode* mn : {&first, &second}) {
        const Bytes entry = EntryBytes(outpoint, *mn);
        map.insert(map.end(), entry.begin(), entry.end());
    }
    CDataStream s(ListContentWithEntries(map), SER_DISK, CLIENT_VERSION);
    CMasternodeMan loaded;
    CMasternodeListCache(loaded).ReadFrom(s);
    ASSERT_EQ(loaded.mapEntries.size(), 1u);
    // The protocol version is what tells the two entries apart; 1 means the second was read but
    // did not replace the first.
    EXPECT_EQ(loaded.mapEntries.begin()->second.nProtocolVersion, 1);
    EXPECT_EQ(loaded.EntryCount(), 1u);
}

TEST_F(FlatFileCacheTest, OverlongCollateralKeyIsSkippedAndTheRestRead)
{
    const COutPoint outpoint(TestHash(1), 0);
    CMasternode mn;
    mn.vin = CTxIn(outpoint);
    mn.sigTime = 1234567;
    mn.nProtocolVersion = 70210;
    Bytes entry = EntryBytes(outpoint, mn);
    // Key, then the input (36 + 1 + 4 bytes) and the endpoint (18): the collateral key's length.
    const size_t nKeyAt = 36 + 41 + 18;
    // The key was left empty, so its length must be the zero at offset 36 + 41 + 18 = 95. If the
    // layout of an entry changes, this stops the test before it alters some other field.
    ASSERT_EQ(entry[nKeyAt], 0x00);
    // 70 is more than the 65 bytes of the longest public key and still fits in one length byte.
    // The 70 bytes inserted after it make the record consistent, only too long.
    entry[nKeyAt] = 70;
    entry.insert(entry.begin() + nKeyAt + 1, 70, 0x04);
    Bytes map{1};
    map.insert(map.end(), entry.begin(), entry.end());
    CDataStream s(ListContentWithEntries(map), SER_DISK, CLIENT_VERSION);
    CMasternodeMan loaded;
    CMasternodeListCache(loaded).ReadFrom(s);
    ASSERT_EQ(loaded.mapEntries.size(), 1u);
    const CMasternode& read = loaded.mapEntries.begin()->second;
    EXPECT_FALSE(read.pubKeyCollateralAddress.IsValid());
    // These fields come after the key, so they are right only if all 70 bytes were skipped;
    // stopping at 65 would shift everything behind them.
    EXPECT_EQ(read.sigTime, 1234567);
    EXPECT_EQ(read.nProtocolVersion, 70210);
}

TEST_F(FlatFileCacheTest, LoadCleansAnswerlessAddressesButADryRunDoesNot)
{
    CFulfilledRequestManager fulfilled;
    fulfilled.AddFulfilledRequest(TestAddress(1), "mnget");
    // Removing the only request leaves the address in the map with nothing answered. It is still
    // written to the file, which is why the dry run below counts two addresses.
    fulfilled.RemoveFulfilledRequest(TestAddress(1), "mnget");
    fulfilled.AddFulfilledRequest(TestAddress(2), "mnget");
    const CFlatFileCache file = FulfilledRequestCacheFile();
    ASSERT_TRUE(file.Write(CFulfilledRequestCache(fulfilled)));

    CFulfilledRequestManager dry;
    CFulfilledRequestCache dryContent(dry);
    // The second argument asks for a dry run, which fills the object but leaves out the cleaning
    // that Load does.
    ASSERT_EQ(file.Read(dryContent, true), CACHE_READ_OK);
    EXPECT_EQ(dry.ToString(), "Nodes with fulfilled requests: 2");

    CFulfilledRequestManager loaded;
    CFulfilledRequestCache content(loaded);
    ASSERT_TRUE(file.Load(content));
    EXPECT_EQ(loaded.ToString(), "Nodes with fulfilled requests: 1");
    EXPECT_TRUE(loaded.HasFulfilledRequest(TestAddress(2), "mnget"));
}

TEST_F(FlatFileCacheTest, RepeatedRequestNameKeepsTheFirstExpiry)
{
    // One address, two records of "mnget" (expiry far ahead, then already past).
    CDataStream s(SER_DISK, CLIENT_VERSION);
    const CNetAddress address = TestAddress(1);
    // The stream is built by hand because a map cannot hold the same name twice: number of
    // addresses, address, number of requests, then name and expiry for each.
    WriteCompactSize(s, 1);
    s << address;
    WriteCompactSize(s, 2);
    s << std::string("mnget") << int64_t{TEST_NOW + 1000} << std::string("mnget") << int64_t{1};
    CFulfilledRequestManager loaded;
    CFulfilledRequestCache(loaded).ReadFrom(s);
    // Had the second record won, the expiry of 1 would be long past and the request would no
    // longer count as fulfilled.
    EXPECT_TRUE(loaded.HasFulfilledRequest(address, "mnget"));
}

TEST_F(FlatFileCacheTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    CMasternodeMan empty;
    ASSERT_TRUE(ListFile().Write(CMasternodeListCache(empty)));
    const Bytes before = ReadFileBytes(ListPath());

    CMasternodeMan man;
    FillManager(man);
    // A file size limit below the new file's size makes the write itself fail.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignoring it makes
    // the write return an error that Write can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights. 200 lies
    // above the 106 bytes of the old file and below the size of the new one.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool fWritten = ListFile().Write(CMasternodeListCache(man));
    // The limit holds for the whole process, so it and the signal handler are restored before the
    // checks, where a failure may itself write output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(fWritten);
    EXPECT_EQ(ReadFileBytes(ListPath()), before);
    EXPECT_FALSE(fs::exists(ListPath().string() + ".new"));
    // Confirms that the content alone is over the limit, so the failure above came from there and
    // the test keeps its meaning if the stored format shrinks.
    EXPECT_GT(Serialized(CMasternodeListCache(man)).size(), 200u);
}

} // namespace
