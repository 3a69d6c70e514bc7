// Reading back what block storage and block connection wrote: blocks by position and by entry,
// undo records with their checksum, and the failures of each with the text the log gets.
#include "disk_chain.h"

#include "chain/undo_io.h"
#include "log_capture.h"
#include "primitives/hash_writer.h"
#include "primitives/undo.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace chaintest;

// Adds a log check to the on-disk chain fixture. The read and write functions report failure as a
// bare false, so the log text is what tells one cause from another.
class StoredBlocksTest : public DiskChainTest
{
protected:
    // Whether the log got a line containing text while fn ran, and what fn returned.
    template <typename Fn>
    static bool LogsWhile(const std::string& text, Fn fn, bool& fResult)
    {
        // Capturing starts before fn runs and ends with Take, so lines logged earlier can't
        // satisfy the search.
        LogCapture log;
        fResult = fn();
        const std::string written = log.Take();
        const bool fFound = written.find(text) != std::string::npos;
        // A missing line fails the test without ending it, and prints what was logged instead.
        // Callers can then ignore the return value and go on to check fResult.
        EXPECT_TRUE(fFound) << "wanted: " << text << "\ngot: " << written;
        return fFound;
    }
};

TEST_F(StoredBlocksTest, BlockReadFailuresSayWhatAndWhere)
{
    CBlockIndex* pindex = Grow(2);
    CBlock block;
    ASSERT_TRUE(ReadBlockFromDisk(block, pindex, Params().GetConsensus()));
    EXPECT_EQ(block.GetHash(), pindex->GetBlockHash());
    const CDiskBlockPos pos = pindex->GetBlockPos();
    // Starts as true so that the EXPECT_FALSE checks below depend on the value LogsWhile stores.
    bool fResult = true;

    // An entry without stored data has the null position.
    CBlockIndex noData = *pindex;
    noData.nStatus &= ~BLOCK_HAVE_DATA;
    LogsWhile("ERROR: ReadBlockFromDisk: OpenBlockFile failed for CBlockDiskPos(nFile=-1, nPos=0)",
              [&] { return ReadBlockFromDisk(block, &noData, Params().GetConsensus()); }, fResult);
    EXPECT_FALSE(fResult);
    // The block held a good read before this call. Finding it empty shows that a failed read does
    // not leave the earlier contents behind.
    EXPECT_TRUE(block.vtx.empty());

    // An entry pointing at its parent's block.
    CBlockIndex wrong = *pindex;
    // The parent's block is intact and reads well by position; the comparison with the entry's own
    // hash is what rejects it.
    wrong.nDataPos = pindex->pprev->nDataPos;
    LogsWhile("ERROR: ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for CBlockIndex(",
              [&] { return ReadBlockFromDisk(block, &wrong, Params().GetConsensus()); }, fResult);
    EXPECT_FALSE(fResult);

    // A stored header that fails its proof of work.
    CBlock failing = MakeBlock();
    SetNonce(failing, false);
    CDiskBlockPos failingPos(pos.nFile, 0);
    {
        LOCK(cs_main);
        CValidationState state;
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(failing, SER_DISK, CLIENT_VERSION));
        // The 8 extra bytes hold the start bytes and the size field that precede a stored block.
        // Space has to be reserved first, as the write goes to the position found here.
        ASSERT_TRUE(FindBlockPos(state, failingPos, nSize + 8, pindex->nHeight + 1, failing.nTime));
        ASSERT_TRUE(WriteBlockToDisk(failing, failingPos, Params().MessageStart()));
    }
    LogsWhile("ERROR: ReadBlockFromDisk: Errors in block header at " + failingPos.ToString(),
              [&] { return ReadBlockFromDisk(block, failingPos, Params().GetConsensus()); }, fResult);
    EXPECT_FALSE(fResult);

    // The file cut short inside the block: an error naming the position, never an exception.
    CValidationState stateFlush;
    ASSERT_TRUE(FlushBlockFile(stateFlush, true));
    // Leaves just the first 50 bytes of the block, so deserializing runs into the end of the file.
    boost::filesystem::resize_file(BlockFile(pos.nFile), pos.nPos + 50);
    LogsWhile("ERROR: ReadBlockFromDisk: Deserialize or I/O error - ",
              [&] { return ReadBlockFromDisk(block, pos, Params().GetConsensus()); }, fResult);
    EXPECT_FALSE(fResult);
    // The exception's own wording stands between the prefix and the position, so the two ends of
    // the message are looked for separately, with a second read for the second search.
    LogsWhile(" at " + pos.ToString(), [&] { return ReadBlockFromDisk(block, pos, Params().GetConsensus()); },
              fResult);
}

// The checksum stored with an undo record covers the parent block's hash as well as the record, so
// a reader has to supply the right parent to get the record back.
TEST_F(StoredBlocksTest, UndoRecordsAreTiedToTheirParent)
{
    // Buries the first coinbase deep enough for the next block to spend it. A block with coinbase
    // transactions alone would have no spent coins to record.
    CBlockIndex* pindex = Grow(COINBASE_MATURITY + 1);
    const CAmount value = CoinbaseOf(1).vout[0].nValue;
    pindex = Add(MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(value - 100)})}, 100));
    const CDiskBlockPos pos = pindex->GetUndoPos();
    ASSERT_FALSE(pos.IsNull());

    CBlockUndoRecord undo;
    ASSERT_TRUE(UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash()));
    // The block has two transactions but one entry here: a coinbase spends no coins and gets none.
    // Entry 0 thus belongs to transaction 1.
    ASSERT_EQ(undo.vtxSpent.size(), 1u);
    ASSERT_EQ(undo.vtxSpent[0].vspent.size(), 1u);
    EXPECT_EQ(undo.vtxSpent[0].vspent[0].nHeight, 1u);
    EXPECT_TRUE(undo.vtxSpent[0].vspent[0].fCoinBase);

    // The same intact bytes under another parent.
    bool fResult = true;
    // The block's own hash is given in place of its parent's. The record still deserializes, but
    // the hash computed over it comes out different.
    LogsWhile("ERROR: UndoReadFromDisk: Checksum mismatch",
              [&] { return UndoReadFromDisk(undo, pos, pindex->GetBlockHash()); }, fResult);
    EXPECT_FALSE(fResult);

    // The record cut short.
    CValidationState stateFlush;
    ASSERT_TRUE(FlushBlockFile(stateFlush, true));
    // Three bytes are too few even for the checksum, so the read fails before anything can be
    // compared.
    boost::filesystem::resize_file(UndoFile(pos.nFile), pos.nPos + 3);
    LogsWhile("ERROR: UndoReadFromDisk: Deserialize or I/O error - ",
              [&] { return UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash()); }, fResult);
    EXPECT_FALSE(fResult);
}

// The limit on inputs per transaction is enforced when a record is read, not when it is written:
// both sizes are written successfully, and the one above the limit is refused on the way back.
TEST_F(StoredBlocksTest, UndoRecordInputBound)
{
    const uint256 parent = genesis->GetBlockHash();
    const auto recordOf = [](size_t nCoins) {
        CBlockUndoRecord record;
        record.vtxSpent.emplace_back();
        // Coins with no value and an empty script keep these very large records as small as they
        // can be.
        record.vtxSpent[0].vspent.assign(nCoins, Coin(CTxOut(0, CScript()), 1, false));
        return record;
    };
    for (const size_t nCoins : {MAX_INPUTS_PER_TX_UNDO, MAX_INPUTS_PER_TX_UNDO + 1}) {
        CDiskBlockPos pos;
        {
            LOCK(cs_main);
            CValidationState state;
            // The space reserved grows with the number of coins, plus a margin of 100 bytes for
            // the rest.
            ASSERT_TRUE(FindUndoPos(state, 0, pos, 3 * static_cast<unsigned int>(nCoins) + 100));
        }
        ASSERT_TRUE(UndoWriteToDisk(recordOf(nCoins), pos, parent, Params().MessageStart()));
        CBlockUndoRecord back;
        LogCapture log;
        const bool fRead = UndoReadFromDisk(back, pos, parent);
        const std::string written = log.Take();
        if (nCoins == MAX_INPUTS_PER_TX_UNDO) {
            EXPECT_TRUE(fRead);
            EXPECT_EQ(back.vtxSpent[0].vspent.size(), nCoins);
        } else {
            EXPECT_FALSE(fRead);
            EXPECT_NE(written.find("UndoReadFromDisk: Deserialize or I/O error - Too many input undo records"),
                      std::string::npos)
                << written;
        }
    }

    // No file to write to.
    CDiskBlockPos none;
    bool fResult = true;
    LogsWhile("ERROR: UndoWriteToDisk: OpenUndoFile failed",
              [&] { return UndoWriteToDisk(recordOf(1), none, parent, Params().MessageStart()); }, fResult);
    EXPECT_FALSE(fResult);
    CBlockUndoRecord back;
    LogsWhile("ERROR: UndoReadFromDisk: OpenBlockFile failed", [&] { return UndoReadFromDisk(back, none, parent); },
              fResult);
    EXPECT_FALSE(fResult);
}

// Reads the raw file back field by field to pin the layout on disk: start bytes, size, record,
// checksum. Changing it would make undo files that are already written unreadable.
TEST_F(StoredBlocksTest, UndoRecordFraming)
{
    CBlockIndex* pindex = Grow(1);
    CBlockUndoRecord record;
    record.vtxSpent.emplace_back();
    record.vtxSpent[0].vspent.emplace_back(CTxOut(5, CScript() << OP_TRUE), 3, true);
    CDiskBlockPos pos;
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(FindUndoPos(state, 0, pos, 200));
    }
    // The write moves pos on to the record itself, so the start of the frame has to be remembered
    // beforehand: 4 start bytes and a 4-byte size make the difference of 8.
    const uint32_t nStart = pos.nPos;
    ASSERT_TRUE(UndoWriteToDisk(record, pos, pindex->GetBlockHash(), Params().MessageStart()));
    // The start bytes and the size in front of the record, the checksum behind.
    EXPECT_EQ(pos.nPos, nStart + 8);
    FILE* file = OpenUndoFile(CDiskBlockPos(pos.nFile, nStart), true);
    ASSERT_NE(file, nullptr);
    // Takes ownership of the file handle and closes it at the end of the test.
    CAutoFile in(file, SER_DISK, CLIENT_VERSION);
    unsigned char start[4];
    uint32_t nSize = 0;
    in >> FLATDATA(start) >> nSize;
    EXPECT_EQ(0, std::memcmp(start, Params().MessageStart(), 4));
    CSizeComputer sizer(SER_DISK, CLIENT_VERSION);
    // The size counts the record alone; the checksum behind it is not included.
    EXPECT_EQ(nSize, GetBlockUndoSerializeSize(sizer, record));
    CBlockUndoRecord back;
    uint256 checksum;
    in >> back >> checksum;
    CHashWriter hasher(SER_GETHASH, PROTOCOL_VERSION);
    // Order matters: the parent hash goes in first, then the record. Swapping them would give
    // another checksum and make stored records fail.
    hasher << pindex->GetBlockHash() << record;
    EXPECT_EQ(checksum, hasher.GetHash());
}

} // namespace
