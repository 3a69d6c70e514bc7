/*
 * Pins the byte form of block undo records: one entry per transaction, each holding the coins its
 * inputs spent. RecordOf() builds a record, which the tests serialize, compare with hand-written
 * hex, measure with a size counter and read back through ReadRecord(). Further tests feed broken
 * or oversized input to the reader and run the file writer on a good, a null and a full file.
 * Failures must arrive as std::ios_base::failure.
 */
#include "primitives/undo.h"

#include "coin_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ios>
#include <string>
#include <vector>

using namespace cointest;

namespace {

// Outer list is transactions, inner list their coins, order kept. An empty inner list still makes
// a transaction entry.
CBlockUndoRecord RecordOf(const std::vector<std::vector<Coin>>& txs)
{
    CBlockUndoRecord undo;
    for (const auto& coins : txs) {
        undo.vtxSpent.emplace_back();
        undo.vtxSpent.back().vspent = coins;
    }
    return undo;
}

CBlockUndoRecord ReadRecord(const std::string& hex)
{
    CDataStream ds(ParseHex(hex), SER_DISK, CLIENT_VERSION);
    CBlockUndoRecord undo;
    ds >> undo;
    // Bytes left over mean the reader took less than the writer's format holds.
    EXPECT_TRUE(ds.empty());
    return undo;
}

uint64_t CountedSize(const CBlockUndoRecord& undo)
{
    // A fresh counter for each call, because the returned size includes whatever the counter
    // already held.
    CSizeComputer sc(SER_DISK, CLIENT_VERSION);
    return GetBlockUndoSerializeSize(sc, undo);
}

void ExpectSameRecord(const CBlockUndoRecord& a, const CBlockUndoRecord& b)
{
    // Sizes are asserted before indexing. A failed ASSERT leaves only this helper, so the calling
    // test goes on.
    ASSERT_EQ(a.vtxSpent.size(), b.vtxSpent.size());
    for (size_t i = 0; i < a.vtxSpent.size(); ++i) {
        ASSERT_EQ(a.vtxSpent[i].vspent.size(), b.vtxSpent[i].vspent.size());
        for (size_t j = 0; j < a.vtxSpent[i].vspent.size(); ++j) {
            const Coin& x = a.vtxSpent[i].vspent[j];
            const Coin& y = b.vtxSpent[i].vspent[j];
            EXPECT_EQ(x.out, y.out);
            EXPECT_EQ(x.nHeight, y.nHeight);
            EXPECT_EQ(x.fCoinBase, y.fCoinBase);
        }
    }
}

} // namespace

TEST(BlockUndo, OneSpentKeyHashCoin)
{
    const CBlockUndoRecord undo = RecordOf({{Coin(CTxOut(100000000, KeyHashScript()), 1000, false)}});
    // One transaction, one coin. The height code is 1000 * 2 + 0 = 2000, as a varint 8e 50: low
    // seven bits 0x50, then (2000 >> 7) - 1 = 14 with the continuation bit. 00 is the placeholder,
    // 09 the compressed amount of 100000000, 00 the key-hash script form before its 20 bytes: 2 +
    // 2 + 1 + 1 + 1 + 20 = 27.
    const std::string expected = "0101" "8e50" "00" "09" "00" + kHash20;
    ASSERT_EQ(expected.size(), 2u * 27);
    EXPECT_EQ(SerializedHex(undo), expected);
    EXPECT_EQ(CountedSize(undo), 27u);
    ExpectSameRecord(ReadRecord(expected), undo);
}

TEST(BlockUndo, PlaceholderOnlyAboveHeightZero)
{
    // The first byte is height * 2 + coinbase, so 0 to 3 here. The extra 00 follows only for codes
    // 2 and 3.
    const struct {
        int height;
        bool coinbase;
        std::string coin;
    } cases[] = {
        {0, false, "00" "09" "00" + kHash20},
        {0, true, "01" "09" "00" + kHash20},
        {1, false, "02" "00" "09" "00" + kHash20},
        {1, true, "03" "00" "09" "00" + kHash20},
    };
    for (const auto& c : cases) {
        const CBlockUndoRecord undo = RecordOf({{Coin(CTxOut(100000000, KeyHashScript()), c.height, c.coinbase)}});
        EXPECT_EQ(SerializedHex(undo), "0101" + c.coin) << c.height;
        ExpectSameRecord(ReadRecord("0101" + c.coin), undo);
    }
    // Readers ignore the placeholder's value, whatever its length.
    const CBlockUndoRecord undo = ReadRecord("0101" "02" "8100" "09" "00" + kHash20);
    EXPECT_EQ(undo.vtxSpent[0].vspent[0].nHeight, 1u);
}

TEST(BlockUndo, CountedSizeMatchesTheWrittenBytes)
{
    // Mixes the script forms, an empty transaction and extreme values: height 0x7fffffff with the
    // coinbase bit gives the code 0xffffffff.
    const CBlockUndoRecord undo = RecordOf({
        {},
        {Coin(CTxOut(0, CScript()), 0, true), Coin(CTxOut(MAX_MONEY, ScriptFromHex("41" + kGenerator + "ac")), 5, false)},
        {Coin(CTxOut(123, CScript(std::vector<unsigned char>(300, 0x51))), 0x7fffffff, true),
         Coin(CTxOut(1, ScriptFromHex("a914" + kHash20 + "87")), 200000, false),
         Coin(CTxOut(7, ScriptFromHex("2103" + kGeneratorX + "ac")), 1, false)},
    });
    const std::string hex = SerializedHex(undo);
    EXPECT_EQ(CountedSize(undo), hex.size() / 2);
    ExpectSameRecord(ReadRecord(hex), undo);

    // The counter adds to what it already holds.
    CSizeComputer sc(SER_DISK, CLIENT_VERSION);
    sc.write(nullptr, 10);
    EXPECT_EQ(GetBlockUndoSerializeSize(sc, undo), 10 + hex.size() / 2);
    // An empty record is just its zero count, one byte.
    EXPECT_EQ(CountedSize(CBlockUndoRecord()), 1u);
}

TEST(BlockUndo, MalformedRecordsThrow)
{
    const std::string cases[] = {
        "",                              // no count
        "01",                            // no transaction
        "0102" "00" "09" "00" + kHash20, // second coin missing
        "0101" "02",                     // height without the rest
        "0101" "00" "09" "00" + kHash20.substr(0, 30),
        "fe00000002",                    // a count beyond the framework's limit
        "fdffff",                        // many transactions claimed, none present
        "01feffffff01",                  // a forged coin count: fails without allocating it all
    };
    for (const std::string& hex : cases) {
        // A new stream and record for each case, so a half-read one cannot affect the next.
        CDataStream ds(ParseHex(hex), SER_DISK, CLIENT_VERSION);
        CBlockUndoRecord undo;
        EXPECT_THROW(ds >> undo, std::ios_base::failure) << hex;
    }
}

TEST(BlockUndo, InputCountBound)
{
    // Each coin at its shortest: height 0, amount 0, an empty script.
    const auto recordWith = [](uint32_t nCoins) {
        CDataStream ds(SER_DISK, CLIENT_VERSION);
        WriteCompactSize(ds, 1);
        WriteCompactSize(ds, nCoins);
        // Script code 6 means length 0, since codes 0 to 5 stand for the special forms. At height
        // 0 no placeholder follows, so a coin takes three bytes.
        for (uint32_t i = 0; i < nCoins; ++i) ds << uint8_t{0} << uint8_t{0} << uint8_t{6};
        return ds;
    };
    CDataStream atBound = recordWith(48780);
    CBlockUndoRecord undo;
    atBound >> undo;
    EXPECT_TRUE(atBound.empty());
    ASSERT_EQ(undo.vtxSpent.size(), 1u);
    EXPECT_EQ(undo.vtxSpent[0].vspent.size(), MAX_INPUTS_PER_TX_UNDO);

    // All 48781 coins are present, so the data does not run out. The message check shows that the
    // bound itself stopped the read.
    CDataStream overBound = recordWith(48781);
    try {
        overBound >> undo;
        FAIL() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("Too many input undo records"), std::string::npos);
    }
}

TEST(BlockUndo, WriteToFileAndReadBack)
{
    const CBlockUndoRecord undo = RecordOf({{Coin(CTxOut(100000000, KeyHashScript()), 1000, false)},
                                            {Coin(CTxOut(5, ScriptFromHex("51")), 3, true)}});
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    CAutoFile file(f, SER_DISK, CLIENT_VERSION);
    std::fputc(0x77, f); // the record goes at the current position
    EXPECT_EQ(&WriteBlockUndo(file, undo), &file);
    EXPECT_EQ(std::ftell(f), static_cast<long>(1 + CountedSize(undo)));

    // C requires a reposition between writing and reading the same stream. Offset 1 skips the byte
    // put before the record.
    std::fseek(f, 1, SEEK_SET);
    CBlockUndoRecord back;
    file >> back;
    ExpectSameRecord(back, undo);
}

TEST(BlockUndo, WriteFailures)
{
    const CBlockUndoRecord undo = RecordOf({{Coin(CTxOut(100000000, KeyHashScript()), 1000, false)}});
    CAutoFile null(nullptr, SER_DISK, CLIENT_VERSION);
    try {
        WriteBlockUndo(null, undo);
        FAIL() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("CAutoFile::operator<<: file handle is NULL"), std::string::npos);
    }

    FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    // Unbuffered, so the write to the full device fails inside WriteBlockUndo() and not later at a
    // flush or close.
    std::setvbuf(full, nullptr, _IONBF, 0);
    CAutoFile file(full, SER_DISK, CLIENT_VERSION);
    try {
        WriteBlockUndo(file, undo);
        FAIL() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("CAutoFile::write: write failed"), std::string::npos);
    }
}
