/*
 * Checks the block index database from two sides: the exact bytes that writes produce, and what
 * reads make of them. Tests built on the fixture get a fresh in-memory database; the two at the
 * end open one on disk in a temporary data directory, since they look at its path, a reopen and a
 * wipe. Records go in through the typed write methods, or by hand through the generic Write where
 * a test needs a damaged or unusual one. Loading the index rebuilds a block map through a callback
 * that turns a hash into an entry, which is then compared with the headers written.
 */
#include "chain/block_tree_db.h"

#include "chain/block_map.h"
#include "chain/disk_block_index.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "db_test_util.h"
#include "header_tree.h"
#include "util/log_capture.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using dbtest::RawBytes;
using headertree::HeaderSpec;
using headertree::HeaderTree;
using headertree::MakeVersion;

constexpr size_t kCache = 1 << 20;

class BlockTreeDBTest : public ::testing::Test
{
protected:
    // The loader checks proof of work against the selected network's parameters. Regtest's limit
    // admits the easy 0x207fffff bits used here; a network with a lower limit would reject them
    // whatever the hash.
    void SetUp() override { SelectParams("regtest"); }
    // In memory and built anew with the fixture for each test, so no records carry over. As a
    // member it is constructed before SetUp selects the network.
    CBlockTreeDB db{kCache, true};

    // Raw keys and values as hex text. Comparing the whole map also catches a record that should
    // not be there, which reading back single keys would miss.
    std::map<std::string, std::string> Records() { return dbtest::AllRecords(db); }

    // Loads every 'b' record into map.
    bool Load(BlockMap& map)
    {
        // The callback is asked for a block's own hash and for its parent's. A null hash must give
        // nullptr: it is the parent hash of a genesis block, and an entry made for it would add a
        // bogus block to the map and give genesis a parent.
        return db.LoadBlockIndexGuts([&map](const uint256& hash) -> CBlockIndex* {
            if (hash.IsNull()) return nullptr;
            return EmplaceBlockIndex(map, hash);
        });
    }
};

uint256 Fill(uint8_t byte) { return dbtest::Filled(byte); }
uint160 Fill160(uint8_t byte) { return dbtest::Filled<uint160>(byte); }
// Gives the bytes in the order they are stored, so the result can be pasted into an expected
// record. For a hash this is the reverse of the text that ToString prints.
template <typename Blob>
std::string Hex(const Blob& h)
{
    return dbtest::BlobHex(h);
}

TEST_F(BlockTreeDBTest, EveryRecordLayout)
{
    HeaderTree tree;
    CBlockIndex* parent = tree.Genesis();
    CBlockIndex* entry = tree.Add(parent, HeaderSpec().Version(0x20000000).Time(1500000000).Bits(0x207fffff).Nonce(7));
    // Overrides the height the tree gave the entry, to show that the stored height is this field
    // and is not worked out from the parent. 100 is 0x64 in the record.
    entry->nHeight = 100;
    // 5 for the validity level plus 8 for data and 16 for undo make 29, the 0x1d in the expected
    // value. The two flags decide whether the file number and positions are written.
    entry->nStatus = BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO;
    entry->nTx = 3;
    entry->nFile = 2;
    entry->nDataPos = 1000;
    entry->nUndoPos = 5000;
    CBlockIndex* bare = tree.Add(parent, HeaderSpec().Version(0x20000000).Time(1500000040).Nonce(8));
    bare->nStatus = BLOCK_VALID_TREE;
    bare->nTx = 0;
    bare->nFile = 9; // not stored: no data or undo bit
    CBlockFileInfo info;
    // The two calls leave a count of 2, heights 7 to 11 and the two times as first and last. Sizes
    // are not touched by them and are set by hand below.
    info.AddBlock(7, 1500000000);
    info.AddBlock(11, 1500000040);
    info.nSize = 1000;
    info.nUndoSize = 100;

    // One batch writes three kinds of record: 'f' for the file info under number 3, 'l' for the
    // last file number, and a 'b' for each of the two entries.
    ASSERT_TRUE(db.WriteBatchSync({{3, &info}}, 3, {entry, bare}));
    ASSERT_TRUE(db.WriteReindexing(true));
    ASSERT_TRUE(db.WriteFlag("txindex", true));
    ASSERT_TRUE(db.WriteFlag("addressindex", false));
    ASSERT_TRUE(db.WriteTxIndex({{Fill(0x11), CDiskTxPos(CDiskBlockPos(2, 1000), 81)}}));
    // Height 0x010203 and output index 0x0a0b0c0d have different bytes in each place, so the
    // expected key shows which is stored big-endian and which little-endian. The amount -5000 is a
    // signed 64-bit value, 0xffffffffffffec78, stored low byte first as 78ec followed by six ff
    // bytes.
    ASSERT_TRUE(db.WriteAddressIndex(
        {{CAddressIndexKey(ADDRESS_TYPE_KEY_HASH, Fill160(0xaa), 0x010203, 5, Fill(0x22), 0x0a0b0c0d, true), -5000}}));
    // A script of one opcode, 0x51. It is stored behind its length, which gives the "0151" in the
    // expected value.
    CScript script;
    script << OP_TRUE;
    ASSERT_TRUE(db.UpdateAddressUnspentIndex(
        {{CAddressUnspentKey(ADDRESS_TYPE_SCRIPT_HASH, Fill160(0xbb), Fill(0x33), 2), CAddressUnspentValue(7, script, 9)}}));
    ASSERT_TRUE(db.WriteTimestampIndex(CTimestampIndexKey(0x01020304, Fill(0x44))));
    ASSERT_TRUE(db.UpdateSpentIndex(
        {{CSpentIndexKey(Fill(0x55), 1), CSpentIndexValue(Fill(0x66), 2, 3, 4, 1, Fill160(0x77))}}));

    // The first three header fields of entry; time, bits and nonce follow in the expected text. A
    // VARINT, as used ahead of them, has seven bits per byte and takes one off at each carry: 1000
    // is 7 * 128 + 104, so it is written as 0x80 + 6, then 104, or "8668".
    const std::string header = "00000020" + Hex(parent->GetBlockHash()) + Hex(entry->hashMerkleRoot);
    const std::map<std::string, std::string> expected = {
        // 'b' + hash: client version 5020200, height 100, status 29, 3 transactions, file 2,
        // positions 1000 and 5000, then hash and header fields.
        {"62" + Hex(entry->GetBlockHash()), "81b1b328" "64" "1d" "03" "02" "8668" "a608" + Hex(entry->GetBlockHash()) +
                                                header + "002f6859" "ffff7f20" "07000000"},
        // No data or undo: no file number, no positions.
        {"62" + Hex(bare->GetBlockHash()), "81b1b328" "01" "02" "00" + Hex(bare->GetBlockHash()) + "00000020" +
                                               Hex(parent->GetBlockHash()) + Hex(bare->hashMerkleRoot) +
                                               "282f6859" "ffff7f20" "08000000"},
        // 'f' + int32 file: seven VARINTs.
        {"6603000000", "02" "8668" "64" "07" "0b" "84ca9fdd00" "84ca9fdd28"},
        {"6c", "03000000"},
        {"52", "31"},
        // 'F' + text name: '1' or '0'.
        {"46" "07" + HexEncode(std::string("txindex")), "31"},
        {"46" "0c" + HexEncode(std::string("addressindex")), "30"},
        // 't' + txid: file, block position, offset from the end of the header.
        {"74" + Hex(Fill(0x11)), "02" "8668" "51"},
        // 'a' + type, hash, big-endian height and position, txid, little-endian index, spending.
        {"61" "01" + Hex(Fill160(0xaa)) + "00010203" "00000005" + Hex(Fill(0x22)) + "0d0c0b0a" "01",
         "78ecffffffffffff"},
        // 'u' + type, hash, txid, little-endian index: amount, script text, height.
        {"75" "02" + Hex(Fill160(0xbb)) + Hex(Fill(0x33)) + "02000000", "0700000000000000" "0151" "09000000"},
        // 's' + big-endian time, block hash: int32 0.
        {"73" "01020304" + Hex(Fill(0x44)), "00000000"},
        // 'p' + txid, little-endian index: spender, input, height, amount, type, address hash.
        {"70" + Hex(Fill(0x55)) + "01000000",
         Hex(Fill(0x66)) + "02000000" "03000000" "0400000000000000" "01000000" + Hex(Fill160(0x77))},
    };
    // If this fails after a format change, databases already on disk no longer match the code that
    // reads them; changing the expected text alone does not cure that.
    EXPECT_EQ(Records(), expected);
    // The key sizes of the table of records.
    const std::map<char, size_t> keySizes = {{'b', 33}, {'f', 5}, {'l', 1}, {'R', 1}, {'t', 33},
                                             {'a', 67}, {'u', 58}, {'s', 37}, {'p', 37}};
    for (const auto& record : Records()) {
        const char prefix = static_cast<char>(ParseHex(record.first.substr(0, 2))[0]);
        // 'F' keys are not in the table because they hold a flag's name and so have no fixed
        // length.
        if (keySizes.count(prefix)) {
            EXPECT_EQ(record.first.size() / 2, keySizes.at(prefix)) << prefix;
        }
    }
    // 32 for the spender's txid, 4 for the input, 4 for the height, 8 for the amount, 4 for the
    // type and 20 for the address hash.
    EXPECT_EQ(Records().at("70" + Hex(Fill(0x55)) + "01000000").size() / 2, 72u);

    // And everything reads back.
    CBlockFileInfo infoBack;
    ASSERT_TRUE(db.ReadBlockFileInfo(3, infoBack));
    EXPECT_EQ(infoBack.ToString(), info.ToString());
    EXPECT_FALSE(db.ReadBlockFileInfo(4, infoBack));
    // Starts at a value that was never written, so a read that returns true without filling it in
    // is caught.
    int last = -1;
    ASSERT_TRUE(db.ReadLastBlockFile(last));
    EXPECT_EQ(last, 3);
    CDiskTxPos txpos;
    ASSERT_TRUE(db.ReadTxIndex(Fill(0x11), txpos));
    EXPECT_EQ(txpos.nFile, 2);
    EXPECT_EQ(txpos.nPos, 1000u);
    EXPECT_EQ(txpos.nTxOffset, 81u);
    EXPECT_FALSE(db.ReadTxIndex(Fill(0x12), txpos));
    CSpentIndexValue spent;
    ASSERT_TRUE(db.ReadSpentIndex(CSpentIndexKey(Fill(0x55), 1), spent));
    EXPECT_EQ(spent.txid, Fill(0x66));
    EXPECT_EQ(spent.addressHash, Fill160(0x77));
    EXPECT_EQ(spent.satoshis, 4);
}

TEST_F(BlockTreeDBTest, FlagsAndReindexingRecord)
{
    // Starts as true, the opposite of what is written first. The failed read must leave it alone
    // and the later one must change it.
    bool value = true;
    EXPECT_FALSE(db.ReadFlag("spentindex", value));
    EXPECT_TRUE(value); // untouched
    ASSERT_TRUE(db.WriteFlag("spentindex", false));
    ASSERT_TRUE(db.ReadFlag("spentindex", value));
    EXPECT_FALSE(value);
    ASSERT_TRUE(db.WriteFlag("prunedblockfiles", true));
    ASSERT_TRUE(db.ReadFlag("prunedblockfiles", value));
    EXPECT_TRUE(value);

    // Reading this record differs from reading a flag: with nothing stored the call still succeeds
    // and sets the value to false. Starting from true proves that it is set.
    bool reindexing = true;
    EXPECT_TRUE(db.ReadReindexing(reindexing));
    EXPECT_FALSE(reindexing);
    ASSERT_TRUE(db.WriteReindexing(true));
    EXPECT_TRUE(db.ReadReindexing(reindexing));
    EXPECT_TRUE(reindexing);
    // Writing false must bring back the same answer as a database where the record was never
    // written.
    ASSERT_TRUE(db.WriteReindexing(false));
    EXPECT_TRUE(db.ReadReindexing(reindexing));
    EXPECT_FALSE(reindexing);
}

TEST_F(BlockTreeDBTest, BlockIndexLoadsBackLinkedToItsParents)
{
    HeaderTree tree;
    std::vector<CBlockIndex*> chain = tree.Chain(5);
    // Gives chain[2] two children. Records are keyed by hash, which says nothing about height, so
    // a child can be read before its parent; the links must come out right in any order.
    CBlockIndex* fork = tree.Add(chain[2]);
    // This block alone gets data and undo flags, so its positions must survive the round trip
    // while the others must come back with their unset defaults.
    chain[4]->nStatus = BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO;
    chain[4]->nFile = 1;
    chain[4]->nDataPos = 8;
    chain[4]->nUndoPos = 8;
    std::vector<const CBlockIndex*> all(chain.begin(), chain.end());
    all.push_back(fork);
    ASSERT_TRUE(db.WriteBatchSync({}, 0, all));

    BlockMap loaded;
    ASSERT_TRUE(Load(loaded));
    // Equal sizes also show that each parent was matched to its own record. A parent hash without
    // a record would get an extra, empty entry.
    ASSERT_EQ(loaded.size(), all.size());
    for (const CBlockIndex* original : all) {
        const CBlockIndex* back = LookupBlockIndex(loaded, original->GetBlockHash());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->nHeight, original->nHeight);
        EXPECT_EQ(back->nStatus, original->nStatus);
        EXPECT_EQ(back->nTx, original->nTx);
        EXPECT_EQ(back->nFile, original->nFile);
        EXPECT_EQ(back->nDataPos, original->nDataPos);
        EXPECT_EQ(back->nUndoPos, original->nUndoPos);
        // Hashing the header rebuilt from the loaded entry checks version, parent, merkle root,
        // time, bits and nonce at once, since a change in any of them changes the hash.
        EXPECT_EQ(HeaderTree::HeaderOf(back).GetHash(), original->GetBlockHash());
        if (original->pprev) {
            ASSERT_NE(back->pprev, nullptr);
            EXPECT_EQ(back->pprev->GetBlockHash(), original->pprev->GetBlockHash());
        } else {
            EXPECT_EQ(back->pprev, nullptr);
        }
        // Memory-only fields are not stored.
        EXPECT_EQ(back->nChainTx, 0u);
        EXPECT_EQ(back->nChainWork, arith_uint256());
    }
}

// Writes one 'b' record by hand.
void WriteRecord(CBlockTreeDB& db, const uint256& key, const CDiskBlockIndex& record)
{
    // The key is passed apart from the record, so a test can store a record under a hash that is
    // not its own. A failed ASSERT here leaves this helper but does not stop the calling test.
    ASSERT_TRUE(db.Write(std::make_pair(DB_BLOCK_INDEX, key), record));
}

// A record without data or undo flags, whose parent has no record. hashBlock is left for the
// caller, who must set it after the last header field, because the header hash covers them all.
CDiskBlockIndex Record(int32_t version, uint32_t bits, uint32_t nonce)
{
    CDiskBlockIndex record;
    record.nVersion = version;
    record.hashPrev = Fill(0x01);
    record.hashMerkleRoot = Fill(0x02);
    record.nTime = 1500000000;
    record.nBits = bits;
    record.nNonce = nonce;
    record.nStatus = BLOCK_VALID_TREE;
    return record;
}

TEST_F(BlockTreeDBTest, ZeroStoredHashLoadsUnderTheHeaderHash)
{
    CDiskBlockIndex record = Record(MakeVersion(0), 0x207fffff, 1);
    const uint256 headerHash = record.GetHeaderHash();
    WriteRecord(db, Fill(0x09), record); // record.hashBlock stays zero
    BlockMap loaded;
    ASSERT_TRUE(Load(loaded));
    EXPECT_NE(LookupBlockIndex(loaded, headerHash), nullptr);
    // The database key is not a fallback for the missing hash: nothing may appear under it.
    EXPECT_EQ(LookupBlockIndex(loaded, Fill(0x09)), nullptr);
    EXPECT_NE(LookupBlockIndex(loaded, Fill(0x01)), nullptr); // the parent's entry, created empty
}

TEST_F(BlockTreeDBTest, ProofOfWorkIsCheckedForPlainSha256dRecordsOnly)
{
    const Consensus::Params& params = Params().GetConsensus();
    struct Case {
        const char* name;
        int32_t version;
        bool loads;
    };
    // 0x1d00ffff is far harder than any header hash here meets.
    const std::vector<Case> cases = {
        {"sha256d", MakeVersion(BLOCK_VERSION_SHA256D), false},
        {"sha256d merged-mined", MakeVersion(BLOCK_VERSION_SHA256D, true), true},
        {"scrypt", MakeVersion(0), true},
        {"x11", MakeVersion(BLOCK_VERSION_X11), true},
    };
    for (const Case& c : cases) {
        // A new database for each case. The loader stops at a record that fails, so one left
        // behind would make the following cases fail too.
        CBlockTreeDB fresh(kCache, true);
        CDiskBlockIndex record = Record(c.version, 0x1d00ffff, 1);
        // With its own hash filled in, the record is an ordinary one, and the result turns on the
        // version and the bits.
        record.hashBlock = record.GetHeaderHash();
        // Makes sure the hash really misses its target; otherwise a case that loads would not show
        // that the check was skipped. These bits stand for 0xffff * 2^208, so a hash needs its top
        // 32 bits to be zero. The inputs are fixed, so the outcome is the same on each run.
        ASSERT_FALSE(CheckProofOfWork(record.hashBlock, record.nBits, params));
        ASSERT_TRUE(fresh.Write(std::make_pair(DB_BLOCK_INDEX, record.hashBlock), record));
        BlockMap loaded;
        LogCapture capture;
        const bool ok = fresh.LoadBlockIndexGuts([&loaded](const uint256& hash) -> CBlockIndex* {
            return hash.IsNull() ? nullptr : EmplaceBlockIndex(loaded, hash);
        });
        const std::string log = capture.Finish();
        EXPECT_EQ(ok, c.loads) << c.name;
        // Checks both directions: the error must be logged when the load fails and must be absent
        // when it succeeds.
        EXPECT_EQ(log.find("ERROR: LoadBlockIndexGuts: CheckProofOfWork failed: CBlockIndex(") != std::string::npos,
                  !c.loads)
            << c.name << log;
    }

    // A SHA-256d record that meets its bits loads.
    CDiskBlockIndex record = Record(MakeVersion(BLOCK_VERSION_SHA256D), 0x207fffff, 0);
    while (!CheckProofOfWork(record.GetHeaderHash(), record.nBits, params)) ++record.nNonce;
    // Set once the nonce is settled, since each step of the search changed the header hash.
    record.hashBlock = record.GetHeaderHash();
    WriteRecord(db, record.hashBlock, record);
    BlockMap loaded;
    LogCapture capture;
    EXPECT_TRUE(Load(loaded));
}

TEST_F(BlockTreeDBTest, UnparsableRecordFailsTheLoad)
{
    // The key is well formed and the value is far too short to hold the header fields, so the
    // failure comes from parsing the value.
    ASSERT_TRUE(db.Write(std::make_pair(DB_BLOCK_INDEX, Fill(0x03)), RawBytes{{0x01, 0x02}}));
    BlockMap loaded;
    LogCapture capture;
    EXPECT_FALSE(Load(loaded));
    EXPECT_NE(capture.Finish().find("ERROR: LoadBlockIndexGuts: failed to read value\n"), std::string::npos);
}

TEST_F(BlockTreeDBTest, AddressIndexRanges)
{
    const uint160 addr = Fill160(0x10);
    std::vector<std::pair<CAddressIndexKey, CAmount>> records;
    // 200 and 201 are neighbours so that the ranges below, ending at 200 or covering 201 alone,
    // show that both ends are included and that the next height is left out.
    for (int height : {50, 100, 150, 200, 201, 300}) {
        for (unsigned int pos : {2u, 1u}) {
            // The amount names its key: 1502 is height 150, position 2. Position 2 is added before
            // 1, yet 1501 is expected before 1502, so results follow the order of the keys and not
            // that of writing.
            records.emplace_back(CAddressIndexKey(ADDRESS_TYPE_KEY_HASH, addr, height, pos, Fill(0x20), 0, false),
                                 height * 10 + pos);
        }
    }
    // A neighbour address (sorting before) and the same hash under the other type (right after).
    records.emplace_back(CAddressIndexKey(ADDRESS_TYPE_KEY_HASH, Fill160(0x0f), 120, 0, Fill(0x20), 0, false), 1);
    // The type comes before the hash in the key, so this record sorts behind those of the first
    // type. Its height of 120 is lower than the last ones before it.
    records.emplace_back(CAddressIndexKey(ADDRESS_TYPE_SCRIPT_HASH, addr, 120, 0, Fill(0x20), 0, false), 2);
    ASSERT_TRUE(db.WriteAddressIndex(records));

    struct Case {
        int start;
        int end;
        std::vector<CAmount> amounts;
    };
    // A scan that is not stopped by its end height runs on into the other type's record of the
    // same hash (amount 2): the type is not compared.
    const std::vector<CAmount> all = {501, 502, 1001, 1002, 1501, 1502, 2001, 2002, 2011, 2012, 3001, 3002, 2};
    // For 100 to 200 the scan starts at 1001 and ends when it meets height 201. For 400 to 500 it
    // starts beyond 3002, and the next record is the other type's at height 120, which is not
    // above 500, so amount 2 comes back.
    const std::vector<Case> cases = {
        {0, 0, all},
        {100, 0, all}, // a start alone is not used
        {0, 200, {501, 502, 1001, 1002, 1501, 1502, 2001, 2002}},
        {100, 200, {1001, 1002, 1501, 1502, 2001, 2002}},
        {201, 201, {2011, 2012}},
        {400, 500, {2}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<CAddressIndexKey, CAmount>> out;
        ASSERT_TRUE(db.ReadAddressIndex(addr, ADDRESS_TYPE_KEY_HASH, out, c.start, c.end));
        std::vector<CAmount> amounts;
        for (const auto& item : out) amounts.push_back(item.second);
        EXPECT_EQ(amounts, c.amounts) << c.start << ".." << c.end;
    }

    // records[0] is height 50, position 2. Erasing it leaves position 1 as the one record up to
    // height 50, which the next read must find.
    ASSERT_TRUE(db.EraseAddressIndex({records[0]}));
    std::vector<std::pair<CAddressIndexKey, CAmount>> out;
    ASSERT_TRUE(db.ReadAddressIndex(addr, ADDRESS_TYPE_KEY_HASH, out, 0, 50));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first.txindex, 1u);

    // A value that is not an amount.
    ASSERT_TRUE(db.Write(std::make_pair(DB_ADDRESSINDEX, records[1].first), uint8_t{1}));
    LogCapture capture;
    EXPECT_FALSE(db.ReadAddressIndex(addr, ADDRESS_TYPE_KEY_HASH, out));
    EXPECT_NE(capture.Finish().find("ERROR: failed to get address index value\n"), std::string::npos);
}

TEST_F(BlockTreeDBTest, AddressUnspentIndexWritesAndErases)
{
    const uint160 addr = Fill160(0x30);
    const CAddressUnspentKey k1(ADDRESS_TYPE_KEY_HASH, addr, Fill(0x01), 0);
    const CAddressUnspentKey k2(ADDRESS_TYPE_KEY_HASH, addr, Fill(0x02), 1);
    // Same transaction and index as k1 and an address hash one higher, so it sorts right behind
    // this address's records. The scan must stop there by comparing the hash.
    const CAddressUnspentKey other(ADDRESS_TYPE_KEY_HASH, Fill160(0x31), Fill(0x01), 0);
    ASSERT_TRUE(db.UpdateAddressUnspentIndex({{k1, CAddressUnspentValue(10, CScript(), 1)},
                                              {k2, CAddressUnspentValue(20, CScript(), 2)},
                                              {other, CAddressUnspentValue(30, CScript(), 3)}}));
    ASSERT_TRUE(db.UpdateAddressUnspentIndex({{k1, CAddressUnspentValue()}})); // null: erase
    std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>> out;
    ASSERT_TRUE(db.ReadAddressUnspentIndex(addr, ADDRESS_TYPE_KEY_HASH, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first.txhash, Fill(0x02));
    EXPECT_EQ(out[0].second.satoshis, 20);
    EXPECT_EQ(out[0].second.blockHeight, 2);

    // k2 is the one record left for this address, so the scan cannot finish without reading the
    // damaged value.
    ASSERT_TRUE(db.Write(std::make_pair(DB_ADDRESSUNSPENTINDEX, k2), uint8_t{1}));
    LogCapture capture;
    EXPECT_FALSE(db.ReadAddressUnspentIndex(addr, ADDRESS_TYPE_KEY_HASH, out));
    EXPECT_NE(capture.Finish().find("ERROR: failed to get address unspent value\n"), std::string::npos);
}

TEST_F(BlockTreeDBTest, TimestampIndexRanges)
{
    // Times that differ only in their low byte and in their high byte, to catch a byte order slip.
    uint8_t n = 0;
    // Stored low byte first, 0x01000000 would be 00 00 00 01 and sort before 0x00000100, which
    // would be 00 01 00 00. The ranges below would then give other counts.
    for (unsigned int t : {0x00000100u, 0x000001ffu, 0x01000000u, 0x01000001u}) {
        ASSERT_TRUE(db.WriteTimestampIndex(CTimestampIndexKey(t, Fill(++n))));
    }
    struct Case {
        unsigned int high;
        unsigned int low;
        size_t count;
    };
    // High comes first, as in the call. 0x1ff to 0x01000000 finds 2, so both ends count. 0x101 to
    // 0x100 is upside down and 0x200 to 0x00ffffff lies in the gap between two records; both give
    // nothing.
    const std::vector<Case> cases = {
        {0xffffffff, 0, 4}, {0x000001ff, 0x100, 2}, {0x01000000, 0x1ff, 2}, {0x100, 0x100, 1}, {0x100, 0x101, 0},
        {0x00ffffff, 0x00000200, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint256> hashes;
        // An empty result is still a success: true says that the scan ran, not that it found
        // something.
        EXPECT_TRUE(db.ReadTimestampIndex(c.high, c.low, hashes));
        EXPECT_EQ(hashes.size(), c.count) << c.low << ".." << c.high;
    }
}

TEST_F(BlockTreeDBTest, NullSpentValueErases)
{
    const CSpentIndexKey key(Fill(0x05), 3);
    ASSERT_TRUE(db.UpdateSpentIndex({{key, CSpentIndexValue(Fill(0x06), 0, 1, 2, 1, Fill160(0x07))}}));
    CSpentIndexValue value;
    ASSERT_TRUE(db.ReadSpentIndex(key, value));
    // A default-constructed value counts as null, and a null value in the update removes the
    // record instead of storing it.
    ASSERT_TRUE(db.UpdateSpentIndex({{key, CSpentIndexValue()}}));
    EXPECT_FALSE(db.ReadSpentIndex(key, value));
}

TEST(BlockTreeDB, OpensWithoutObfuscationUnderBlocksIndex)
{
    dbtest::TempDataDir dir;
    LogCapture capture;
    {
        // On disk this time, in a scope of its own: LevelDB lets a directory be open once at a
        // time, so this must close before the wrapper below opens the same path.
        CBlockTreeDB db(kCache);
        ASSERT_TRUE(db.WriteReindexing(true));
    }
    const boost::filesystem::path path = dir.NetDir() / "blocks" / "index";
    EXPECT_TRUE(boost::filesystem::is_directory(path));
    EXPECT_NE(capture.Finish().find("Using obfuscation key for " + path.string() + ": 0000000000000000"),
              std::string::npos);
    LogCapture quiet;
    // Opened through the general wrapper to look for the key record directly. The log named a key
    // in use, but nothing about it may be stored in the database.
    CDBWrapper raw(path, kCache);
    EXPECT_FALSE(raw.Exists(CDBWrapper::OBFUSCATE_KEY_KEY));
}

// A wiped index is one to be rebuilt: it holds the reindexing record and nothing else, and so
// does the index an open finds in the middle of a wipe a power cut stopped.
TEST(BlockTreeDB, AWipedIndexHoldsTheReindexingRecordAlone)
{
    dbtest::TempDataDir dir;
    const boost::filesystem::path path = dir.NetDir() / "blocks" / "index";
    // Both rounds use the same directory, so the second starts from the index the first one wiped
    // and writes the flag again.
    for (const bool fCutShort : {false, true}) {
        SCOPED_TRACE(fCutShort ? "a wipe cut short" : "a wipe");
        {
            CBlockTreeDB db(kCache);
            ASSERT_TRUE(db.WriteFlag("txindex", true));
        }
        // Builds the state of an interrupted wipe by hand: the old index sits under the copy's
        // name and nothing is at its own path. The database must be closed before its directory is
        // moved, hence the scope above.
        if (fCutShort) boost::filesystem::rename(path, CDBWrapper::WipedCopyPath(path));
        // The third argument asks for a wipe and is set in the first round only. In the second, a
        // plain open has to notice the copy by itself and give the same result.
        CBlockTreeDB db(kCache, false, !fCutShort);
        bool fReindexing = false;
        ASSERT_TRUE(db.ReadReindexing(fReindexing));
        EXPECT_TRUE(fReindexing);
        bool fTxIndex = false;
        EXPECT_FALSE(db.ReadFlag("txindex", fTxIndex));
        // The old index moved aside must be gone after the open; if it stayed, the next open would
        // again find a wipe in progress.
        EXPECT_FALSE(boost::filesystem::exists(CDBWrapper::WipedCopyPath(path)));
    }
}

} // namespace
