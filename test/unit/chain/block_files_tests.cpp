#include "chain/block_files.h"

#include "chain/abort_node.h"
#include "chain/block_record_scan.h"
#include "chain/validation_state.h"
#include "chainstate_fixture.h"
#include "crypto/hash.h"
#include "primitives/merkle.h"
#include "primitives/undo.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

using chainstatetest::ChainStateTest;
using chainstatetest::MiB;

class BlockFiles : public ChainStateTest
{
protected:
    // Finds a place for a block of nAddSize bytes at height 1 and returns what was logged.
    std::string Find(CDiskBlockPos& pos, unsigned int nAddSize, bool fKnown = false, bool expectOk = true)
    {
        LOCK(cs_main);
        CValidationState state;
        LogCapture capture;
        EXPECT_EQ(FindBlockPos(state, pos, nAddSize, 1, 1500000000, fKnown), expectOk);
        lastState = state;
        return capture.Finish();
    }
    CValidationState lastState;
};

CBlock SmallBlock()
{
    CBlock block;
    block.nVersion = 0x20000000;
    block.nTime = 1500000000;
    block.nBits = 0x207fffff;
    CMutableTransaction tx;
    tx.vin.resize(1);
    tx.vout.resize(1);
    tx.vout[0].nValue = 50;
    block.vtx.push_back(CTransaction(tx));
    return block;
}

TEST_F(BlockFiles, FileNamesAndOpening)
{
    const boost::filesystem::path blocks = dir.NetDir() / "blocks";
    EXPECT_EQ(GetBlockPosFilename(CDiskBlockPos(0, 0), "blk"), blocks / "blk00000.dat");
    EXPECT_EQ(GetBlockPosFilename(CDiskBlockPos(12, 0), "rev"), blocks / "rev00012.dat");
    EXPECT_EQ(GetBlockPosFilename(CDiskBlockPos(123456, 0), "blk"), blocks / "blk123456.dat");

    EXPECT_EQ(OpenBlockFile(CDiskBlockPos()), nullptr); // no position
    {
        LogCapture capture;
        EXPECT_EQ(OpenBlockFile(CDiskBlockPos(4, 0), true), nullptr);
        EXPECT_EQ(capture.Finish(), "Unable to open file " + (blocks / "blk00004.dat").string() + "\n");
        EXPECT_FALSE(boost::filesystem::exists(blocks / "blk00004.dat"));
    }
    FILE* created = OpenUndoFile(CDiskBlockPos(4, 0));
    ASSERT_NE(created, nullptr);
    fputs("0123456789", created);
    fclose(created);
    EXPECT_EQ(SizeOf(blocks / "rev00004.dat"), 10u);

    FILE* at = OpenUndoFile(CDiskBlockPos(4, 7), true);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(fgetc(at), '7');
    fclose(at);
}

TEST_F(BlockFiles, BlockFilesGrowInSixteenMebibyteChunks)
{
    CDiskBlockPos pos;
    std::string log = Find(pos, 1000);
    EXPECT_EQ(pos, CDiskBlockPos(0, 0));
    EXPECT_EQ(log, "Pre-allocating up to position 0x1000000 in blk00000.dat\n");
    EXPECT_EQ(SizeOf(BlockFile(0)), 16 * MiB);
    EXPECT_EQ(vinfoBlockFile[0].nBlocks, 1u);
    EXPECT_EQ(vinfoBlockFile[0].nSize, 1000u);
    EXPECT_EQ(setDirtyFileInfo, (std::set<int>{0}));

    log = Find(pos, 1000);
    EXPECT_EQ(pos, CDiskBlockPos(0, 1000));
    EXPECT_EQ(log, "");

    // Crossing 16 MiB pre-allocates the next chunk.
    vinfoBlockFile[0].nSize = 16 * MiB - 10;
    log = Find(pos, 100);
    EXPECT_EQ(log, "Pre-allocating up to position 0x2000000 in blk00000.dat\n");
    EXPECT_EQ(SizeOf(BlockFile(0)), 32 * MiB);
}

TEST_F(BlockFiles, BlockThatWouldReachTheFileLimitGoesToTheNextFile)
{
    struct Case {
        unsigned int add;
        CDiskBlockPos expected;
        bool leaves;
    };
    const unsigned int used = MAX_BLOCKFILE_SIZE - 1000;
    const std::vector<Case> cases = {
        {999, CDiskBlockPos(0, used), false}, // ends one byte below the limit: stays
        {1000, CDiskBlockPos(1, 0), true},    // would reach it exactly: next file
    };
    for (const Case& c : cases) {
        ResetGlobals();
        vinfoBlockFile.resize(1);
        vinfoBlockFile[0].nSize = used;
        vinfoBlockFile[0].nBlocks = 5;
        CDiskBlockPos pos;
        const std::string log = Find(pos, c.add);
        EXPECT_EQ(pos, c.expected) << c.add;
        EXPECT_EQ(nLastBlockFile, c.expected.nFile) << c.add;
        EXPECT_EQ(log.find("Leaving block file 0: CBlockFileInfo(blocks=5, size=" + std::to_string(used) + ", ") !=
                      std::string::npos,
                  c.leaves)
            << log;
        if (c.leaves) {
            // The file left behind is cut to its used size and committed.
            EXPECT_EQ(SizeOf(BlockFile(0)), used);
            EXPECT_EQ(vinfoBlockFile[1].nSize, c.add);
        }
    }
}

TEST_F(BlockFiles, KnownBlockOnlyWidensItsFile)
{
    vinfoBlockFile.resize(1);
    CDiskBlockPos pos(3, 1000);
    const std::string log = Find(pos, 200, true);
    EXPECT_EQ(log, "");
    EXPECT_EQ(pos, CDiskBlockPos(3, 1000));
    EXPECT_EQ(nLastBlockFile, 3);
    EXPECT_EQ(vinfoBlockFile[3].nSize, 1200u);
    EXPECT_EQ(vinfoBlockFile[3].nBlocks, 1u);
    // An earlier block of the same file does not shrink it.
    pos = CDiskBlockPos(3, 0);
    Find(pos, 200, true);
    EXPECT_EQ(vinfoBlockFile[3].nSize, 1200u);
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(3))); // nothing pre-allocated
}

TEST_F(BlockFiles, UndoFilesGrowInOneMebibyteChunksAndFinalizeCutsBoth)
{
    CDiskBlockPos pos;
    Find(pos, 1000);
    LOCK(cs_main);
    CValidationState state;
    CDiskBlockPos undo;
    {
        LogCapture capture;
        ASSERT_TRUE(FindUndoPos(state, 0, undo, 300));
        EXPECT_EQ(capture.Finish(), "Pre-allocating up to position 0x100000 in rev00000.dat\n");
    }
    EXPECT_EQ(undo, CDiskBlockPos(0, 0));
    EXPECT_EQ(SizeOf(UndoFile(0)), 1 * MiB);
    ASSERT_TRUE(FindUndoPos(state, 0, undo, 300));
    EXPECT_EQ(undo, CDiskBlockPos(0, 300));
    EXPECT_EQ(vinfoBlockFile[0].nUndoSize, 600u);

    ASSERT_TRUE(FlushBlockFile(state, true));
    EXPECT_EQ(SizeOf(BlockFile(0)), 1000u);
    EXPECT_EQ(SizeOf(UndoFile(0)), 600u);
}

// A block stored in a file the node has moved on from gets its undo data in that file's rev file
// when it is connected: the next flush commits that file too, before the index names the record,
// and only once.
TEST_F(BlockFiles, UndoDataOfAnEarlierFileIsCommittedAtTheNextFlush)
{
    CDiskBlockPos undo;
    {
        LOCK(cs_main);
        {
            LOCK(cs_LastBlockFile);
            vinfoBlockFile.resize(2);
            nLastBlockFile = 1;
        }
        CValidationState state;
        ASSERT_TRUE(FindUndoPos(state, 0, undo, 300));
    }
    ASSERT_TRUE(boost::filesystem::exists(UndoFile(0)));
    // A flush that commits rev00000.dat fails once that file cannot be opened; seen in a child, as
    // a failed commit stops every later flush of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            boost::filesystem::remove(UndoFile(0));
            boost::filesystem::create_directories(UndoFile(0));
            CValidationState state;
            const bool fCommitted = FlushBlockFile(state);
            std::fprintf(stderr, "%s\n", fCommitted ? "committed" : FormatStateMessage(state).c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "Failed to flush undo file rev00000.dat to disk");

    CValidationState state;
    ASSERT_TRUE(FlushBlockFile(state));
    boost::filesystem::remove(UndoFile(0));
    boost::filesystem::create_directories(UndoFile(0));
    EXPECT_TRUE(FlushBlockFile(state));
}

TEST_F(BlockFiles, BlocksAndUndoRecordsLandInTheirLayouts)
{
    const CChainParams::MessageStartChars& start = Params().MessageStart();
    const CBlock block = SmallBlock();
    const unsigned int nBlockSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
    CDiskBlockPos pos;
    std::vector<CDiskBlockPos> written;
    for (int i = 0; i < 2; ++i) {
        Find(pos, nBlockSize + 8);
        ASSERT_TRUE(WriteBlockToDisk(block, pos, start));
        written.push_back(pos);
    }
    EXPECT_EQ(written[0], CDiskBlockPos(0, 8));
    EXPECT_EQ(written[1], CDiskBlockPos(0, nBlockSize + 16));

    CAutoFile file(OpenBlockFile(CDiskBlockPos(0, nBlockSize + 8), true), SER_DISK, CLIENT_VERSION);
    ASSERT_FALSE(file.IsNull());
    unsigned char magic[4];
    uint32_t size = 0;
    file >> FLATDATA(magic) >> size;
    EXPECT_EQ(std::vector<unsigned char>(magic, magic + 4), std::vector<unsigned char>(start, start + 4));
    EXPECT_EQ(size, nBlockSize);
    CBlock back;
    file >> back;
    EXPECT_EQ(back.GetHash(), block.GetHash());
    ASSERT_EQ(back.vtx.size(), 1u);
    EXPECT_EQ(back.vtx[0].GetHash(), block.vtx[0].GetHash());

    // Undo data goes to the rev file of the same number through the undo positions.
    CBlockUndoRecord undo;
    undo.vtxSpent.resize(1);
    undo.vtxSpent[0].vspent.emplace_back(CTxOut(7, CScript()), 3, false);
    CSizeComputer counter(SER_DISK, CLIENT_VERSION);
    const unsigned int nUndoSize = static_cast<unsigned int>(GetBlockUndoSerializeSize(counter, undo));
    LOCK(cs_main);
    CValidationState state;
    CDiskBlockPos undoPos;
    ASSERT_TRUE(FindUndoPos(state, written[1].nFile, undoPos, nUndoSize + 40));
    {
        CAutoFile out(OpenUndoFile(undoPos), SER_DISK, CLIENT_VERSION);
        ASSERT_FALSE(out.IsNull());
        WriteBlockUndo(out, undo);
    }
    EXPECT_EQ(SizeOf(UndoFile(0)), 1 * MiB);
    EXPECT_EQ(vinfoBlockFile[0].nUndoSize, nUndoSize + 40);
}

TEST_F(BlockFiles, WriteFailsCleanlyWithoutAFile)
{
    // A directory where the block file should be: it cannot be opened.
    boost::filesystem::create_directories(BlockFile(0));
    CDiskBlockPos pos(0, 0);
    LogCapture capture;
    EXPECT_FALSE(WriteBlockToDisk(SmallBlock(), pos, Params().MessageStart()));
    EXPECT_NE(capture.Finish().find("ERROR: WriteBlockToDisk: OpenBlockFile failed\n"), std::string::npos);
}

TEST_F(BlockFiles, LowDiskSpaceAbortsTheNode)
{
    disk.freeBytes = 40 * MiB;
    CDiskBlockPos pos;
    const std::string log = Find(pos, 1000, false, false);
    EXPECT_TRUE(lastState.IsError());
    EXPECT_EQ(lastState.GetRejectReason(), "out of disk space");
    EXPECT_NE(log.find("*** Disk space is low!\n"), std::string::npos);
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Disk space is low!"}));
    EXPECT_EQ(captions, (std::vector<std::string>{""}));
    EXPECT_EQ(styles, (std::vector<uint32_t>{0x10000402}));
    EXPECT_EQ(GetStatusWarning(), "Disk space is low!");
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));

    // The guard itself: 50 MiB must stay free beyond what is asked.
    struct Case {
        uint64_t free;
        uint64_t asked;
        bool ok;
    };
    const std::vector<Case> cases = {
        {40 * MiB, 20 * MiB, false}, {70 * MiB, 20 * MiB, true}, {70 * MiB - 1, 20 * MiB, false}, {50 * MiB, 0, true},
    };
    for (const Case& c : cases) {
        disk.freeBytes = c.free;
        LogCapture quiet;
        EXPECT_EQ(CheckDiskSpace(c.asked), c.ok) << c.free << " " << c.asked;
    }
}

TEST_F(BlockFiles, EveryBlockAndUndoRecordKeepsTheReserveFree)
{
    CDiskBlockPos pos;
    disk.freeBytes = 100 * MiB;
    Find(pos, 1000); // starts the first chunk
    ASSERT_FALSE(ShutdownRequested());

    // Inside the chunk already allocated, a record that would eat into the reserve stops the node.
    disk.freeBytes = 50 * MiB + 999;
    Find(pos, 1000, false, false);
    EXPECT_EQ(lastState.GetRejectReason(), "out of disk space");
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Disk space is low!"}));

    LOCK(cs_main);
    CValidationState state;
    CDiskBlockPos undo;
    LogCapture quiet;
    EXPECT_FALSE(FindUndoPos(state, 0, undo, 1000));
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    disk.freeBytes = 50 * MiB + 1000;
    EXPECT_TRUE(FindUndoPos(state, 0, undo, 1000)); // the undo file's first chunk needs 1 MiB
}

TEST_F(BlockFiles, AFatalErrorOnAVolumeShortOfSpaceNamesTheFullDisk)
{
    LogCapture log;
    disk.freeBytes = 50 * MiB;
    AbortNode("Failed to write block");
    disk.freeBytes = 50 * MiB - 1;
    AbortNode("Failed to write to block index database");
    AbortNode("Own reason", "Error: own text"); // a message of its own is kept
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: A fatal internal error occurred, see debug.log for details",
                                                  "Error: Disk space is low!", "Error: own text"}));
    EXPECT_NE(log.Finish().find("*** Failed to write to block index database (Disk space is low!)\n"),
              std::string::npos);
    EXPECT_EQ(GetStatusWarning(), "Own reason");
}

TEST_F(BlockFiles, StoredDataPastTheRecordedSizeIsSkippedNotOverwritten)
{
    // Blocks whose index entries were lost, the statistics none: a whole record whose block ends in
    // zeros (as a lock time does), then 100 bytes of a record cut short, then zeros.
    ForgetCheckedBlockFiles();
    boost::filesystem::create_directories(BlockFile(0).parent_path());
    {
        const CChainParams::MessageStartChars& start = Params().MessageStart();
        std::string stored(reinterpret_cast<const char*>(start), sizeof(start));
        stored += std::string("\x0a\x00\x00\x00", 4) + std::string(6, 'c') + std::string(4, '\0');
        stored += std::string(99, 'b') + '\x01' + std::string(300, '\0');
        FILE* file = fopen(BlockFile(0).string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(stored.data(), 1, stored.size(), file);
        fclose(file);
    }
    CDiskBlockPos pos;
    const std::string log = Find(pos, 1000);
    EXPECT_EQ(pos, CDiskBlockPos(0, 118));
    EXPECT_NE(log.find("FindBlockPos: blk00000.dat holds data from 0 to 118 that the block index does not know"),
              std::string::npos);
    EXPECT_EQ(vinfoBlockFile[0].nSize, 1118u);
    EXPECT_TRUE(BlockFileHoldsData(CDiskBlockPos(0, 0), 1));
    EXPECT_FALSE(BlockFileHoldsData(CDiskBlockPos(0, 118), 300));
    EXPECT_FALSE(BlockFileHoldsData(CDiskBlockPos(1, 0), 300)); // no such file
    // Looked at once: the next block follows at once.
    EXPECT_EQ(Find(pos, 1000).find("holds data"), std::string::npos);
    EXPECT_EQ(pos, CDiskBlockPos(0, 1118));
}

// The bytes of a little-endian 32-bit size field.
std::string SizeField(uint32_t n)
{
    return std::string{static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                       static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)};
}

std::string StartBytes()
{
    const CChainParams::MessageStartChars& messageStart = Params().MessageStart();
    return std::string(reinterpret_cast<const char*>(messageStart), sizeof(messageStart));
}

// SmallBlock grown to nSize serialized bytes (from about 150 on) by its output script; it ends in
// zeros, its lock time. nTag tells blocks of one size apart.
CBlock BlockOfSize(size_t nSize, unsigned char nTag = 'a')
{
    CBlock block = SmallBlock();
    CMutableTransaction tx(block.vtx[0]);
    size_t nScript = 0;
    for (int nTry = 0; nTry < 4; nTry++) {
        const std::vector<unsigned char> script(nScript, nTag);
        tx.vout[0].scriptPubKey = CScript(script.begin(), script.end());
        block.vtx[0] = CTransaction(tx);
        const size_t nHave = GetSerializeSize(block, SER_DISK, CLIENT_VERSION);
        if (nHave == nSize) return block;
        // The script's length field grows with it: a second round takes that back.
        nScript = nScript + nSize - nHave;
    }
    ADD_FAILURE() << "no block of " << nSize << " bytes";
    return block;
}

// A block record as the node writes it, optionally claiming nExtra bytes more than the block has.
std::string Record(const CBlock& block, uint32_t nExtra = 0)
{
    CDataStream data(SER_DISK, CLIENT_VERSION);
    data << block;
    return StartBytes() + SizeField(static_cast<uint32_t>(data.size()) + nExtra) + data.str();
}

class BlockFileTail : public BlockFiles
{
protected:
    // blk00000.dat holds recorded (known to the statistics, whose size it is), then planted, then
    // zeros; nothing has looked at the file yet.
    void Plant(const std::string& recorded, const std::string& planted)
    {
        ResetGlobals();
        ForgetCheckedBlockFiles();
        boost::filesystem::create_directories(BlockFile(0).parent_path());
        const std::string bytes = recorded + planted + std::string(300, '\0');
        FILE* file = fopen(BlockFile(0).string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        fclose(file);
        LOCK(cs_LastBlockFile);
        vinfoBlockFile.resize(1);
        vinfoBlockFile[0].nSize = static_cast<unsigned int>(recorded.size());
    }

    static std::string FileBytes()
    {
        std::string bytes(SizeOf(BlockFile(0)), '\0');
        FILE* file = fopen(BlockFile(0).string().c_str(), "rb");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return "";
        EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), file), bytes.size());
        fclose(file);
        return bytes;
    }

    // Stores the next block as the node does; where its record went.
    unsigned int StoreNextBlock()
    {
        const CBlock block = BlockOfSize(200, 'n');
        CDiskBlockPos pos;
        Find(pos, static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION)) + 8);
        const unsigned int nRecordPos = pos.nPos;
        EXPECT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        return nRecordPos;
    }
};

TEST_F(BlockFileTail, WholeRecordsBehindABreakAreSkippedNotOverwritten)
{
    const std::string start = StartBytes();
    // A whole record whose block ends in zeros, as a coinbase-only block's lock time does.
    const std::string whole = Record(BlockOfSize(160));
    const size_t n = whole.size();
    const struct {
        const char* name;
        std::string stored; // past the recorded size (none), then zeros
        size_t nEnd;        // where the next block goes
    } cases[] = {
        {"a whole record", whole, n},
        {"start bytes cut short, then a whole record", start + whole, 4 + n},
        {"zeros between written pages, then a whole record", std::string(762, '\0') + whole, 762 + n},
        {"a size no block has, then a whole record", start + SizeField(0xffffff) + "xx" + whole, 10 + n},
        {"a whole record, start bytes cut short, a whole record", whole + start + whole, n + 4 + n},
        {"a broken record, a whole one, then start bytes cut short", start + whole + start, 4 + n + 4},
        // An import reads the zeros after a size as a header and no transactions: they are kept.
        {"a header cut short after its size", whole + start + "ab", n + 8 + 81},
        {"a record cut short by the end of the file", Record(BlockOfSize(1000)).substr(0, 500), 500},
        {"start bytes whose size is below a header's", "x" + start + SizeField(10) + std::string(14, 'c'), 23},
        {"bytes that are no block, in a record of a block's size", start + SizeField(100) + std::string(100, 'b'),
         108},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plant("", c.stored);
        CDiskBlockPos pos;
        Find(pos, 1000);
        EXPECT_EQ(pos, CDiskBlockPos(0, static_cast<unsigned int>(c.nEnd)));
    }
}

// Blocks the index lost behind a break, of every size a 64 KiB read does not hold, across the end
// of such a read, and behind a size field claiming more than its block holds: the block stored
// next goes after all of them, and each stays as it was, byte for byte.
TEST_F(BlockFileTail, LostBlocksOfAnySizeStayByteForByteWhenTheNextBlockIsStored)
{
    const std::string start = StartBytes();
    // What the statistics know: one block, with the size recorded after it.
    const std::string recorded = Record(BlockOfSize(150, 'k'));
    const std::string cutShort = start + SizeField(400) + std::string(40, 'c');
    const std::string pageGap(4096, '\0');
    const std::string big = Record(BlockOfSize(70000));
    const std::string huge = Record(BlockOfSize(200000));
    const std::string straddling = Record(BlockOfSize(12246));
    const std::string next = Record(BlockOfSize(300, 'b'));
    const struct {
        const char* name;
        std::string planted; // behind the recorded size; the next block goes right after it
    } cases[] = {
        {"70,000 bytes behind a record cut short", cutShort + big},
        {"200,000 bytes behind zeros between written pages", pageGap + huge},
        {"two records over 64 KiB, one behind the other", cutShort + big + huge},
        {"across the end of a 64 KiB read", std::string(60000, '\0') + straddling},
        {"across the end of a 64 KiB read behind noise", cutShort + std::string(60000, 'x') + straddling},
        {"behind a size field 20 bytes too large", Record(BlockOfSize(5000), 20) + next},
        {"behind a size field 20 bytes too large, over 64 KiB", cutShort + Record(BlockOfSize(70000), 20) + next},
        {"a size field too large that reaches past the file", cutShort + Record(BlockOfSize(1000), 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plant(recorded, c.planted);
        const std::string before = recorded + c.planted;
        EXPECT_EQ(StoreNextBlock(), before.size());
        const std::string after = FileBytes();
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(after.compare(0, before.size(), before) == 0);
    }
}

// A record cut short, then a whole one right behind it. The cut record's parse runs on into the
// whole one and often succeeds: with the header cut short, its transaction count is read from the
// next record's size (zero: no transactions); with the lock time cut short, the lock time is the
// next record's start bytes. The scan still finds the whole record where it starts, and the block
// stored next goes after it, leaving it byte for byte. So it is behind a cut record whose parse
// fails across the end of the scan's first buffer fill.
TEST_F(BlockFileTail, AWholeRecordBehindARecordCutShortIsFoundAndKept)
{
    const std::string start = StartBytes();
    const std::string cutSource = Record(BlockOfSize(160, 'k'));
    const std::string headerCut = cutSource.substr(0, 8 + 73);
    const std::string lockTimeCut = cutSource.substr(0, cutSource.size() - 4);
    const std::string beforeFill(1999992 - 60, '\0');
    // A record whose only transaction claims a script of 1,000,000 bytes: its parse runs to the end
    // of the file.
    std::string toTheEnd = start + SizeField(2000000) + SizeField(0x20000000) + std::string(76, '\0') + '\x01';
    toTheEnd += SizeField(1) + '\x01' + std::string(36, '\0') + '\xfe' + SizeField(1000000);
    for (const size_t nWhole : {300, 70000}) {
        const CBlock whole = BlockOfSize(nWhole, 'w');
        const std::string wholeRecord = Record(whole);
        const struct {
            const char* name;
            std::string before; // ahead of the whole record
            size_t nZeros;      // behind it: as many as a buffer fill reads ahead, or few
        } cases[] = {
            {"a header cut short", headerCut, 0},
            {"a lock time cut short", lockTimeCut, 0},
            {"a header and a lock time cut short", headerCut + lockTimeCut, 0},
            {"a record cut short across the end of a buffer fill", beforeFill + start + SizeField(300), 2100000},
            {"a header cut short across the end of a buffer fill", beforeFill + headerCut, 2100000},
            {"a record cut short whose parse runs to the end of the file", toTheEnd, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", then " + std::to_string(nWhole) + " bytes");
            const std::string kept = c.before + wholeRecord;
            Plant("", kept + std::string(c.nZeros, '\0'));
            std::vector<uint64_t> found;
            {
                BlockRecordScan scan(fopen(BlockFile(0).string().c_str(), "rb"), 0, Params().MessageStart());
                CBlock block;
                std::string strError;
                for (BlockRecordScan::Found f; (f = scan.Next(block, strError)) != BlockRecordScan::Found::END;) {
                    // The test blocks share their header: the transactions tell them apart.
                    if (f == BlockRecordScan::Found::BLOCK && block.vtx == whole.vtx) {
                        found.push_back(scan.BlockPos());
                        EXPECT_EQ(scan.End(), kept.size());
                    }
                }
            }
            EXPECT_EQ(found, std::vector<uint64_t>{c.before.size() + 8});
            EXPECT_EQ(StoreNextBlock(), kept.size());
            const std::string after = FileBytes();
            ASSERT_GE(after.size(), kept.size());
            EXPECT_TRUE(after.compare(0, kept.size(), kept) == 0);
        }
    }
}

// A block whose transactions hash to its header's root is whole: records its transactions carry
// (start bytes, a size and a block, here a whole record of another block) are its data, not
// searched again; a cut record, which cannot match its root, is still searched from inside.
TEST_F(BlockFileTail, RecordsInsideABlockThatMatchesItsRootAreItsData)
{
    const auto withRoot = [](CBlock block) {
        block.hashMerkleRoot = BlockMerkleRoot(block);
        return block;
    };
    const CBlock inner = withRoot(BlockOfSize(300, 'i'));
    const std::string innerRecord = Record(inner);
    CBlock outer = SmallBlock();
    CMutableTransaction tx(outer.vtx[0]);
    std::string carried;
    for (int n = 0; n < 50; n++) carried += innerRecord;
    tx.vout[0].scriptPubKey = CScript(carried.begin(), carried.end());
    outer.vtx[0] = CTransaction(tx);
    const CBlock cutOuter = outer; // its root does not match: searched from inside
    outer = withRoot(outer);
    const CBlock next = withRoot(BlockOfSize(200, 'z'));

    for (const bool fWhole : {true, false}) {
        SCOPED_TRACE(fWhole ? "a whole block" : "a block whose root does not match");
        const std::string outerRecord = Record(fWhole ? outer : cutOuter);
        Plant("", outerRecord + Record(next));
        size_t nInner = 0;
        std::vector<uint64_t> others;
        {
            BlockRecordScan scan(fopen(BlockFile(0).string().c_str(), "rb"), 0, Params().MessageStart());
            CBlock block;
            std::string strError;
            for (BlockRecordScan::Found f; (f = scan.Next(block, strError)) != BlockRecordScan::Found::END;) {
                if (f != BlockRecordScan::Found::BLOCK) continue;
                if (block.vtx == inner.vtx) {
                    nInner++;
                } else {
                    others.push_back(scan.BlockPos());
                }
            }
        }
        EXPECT_EQ(nInner, fWhole ? 0u : 50u);
        EXPECT_EQ(others, (std::vector<uint64_t>{8, outerRecord.size() + 8}));
    }
}

// A tail that cannot be read is kept whole: the next block goes after the file's end.
TEST_F(BlockFileTail, ATailThatCannotBeReadIsKept)
{
    Plant(Record(BlockOfSize(150, 'k')), std::string(1000, '\0'));
    const uintmax_t nFileSize = SizeOf(BlockFile(0));
    boost::filesystem::permissions(BlockFile(0), boost::filesystem::no_perms);
    if (FILE* probe = fopen(BlockFile(0).string().c_str(), "rb")) {
        fclose(probe);
        GTEST_SKIP() << "the file stays readable (run as root)";
    }
    CDiskBlockPos pos;
    const std::string log = Find(pos, 1000);
    boost::filesystem::permissions(BlockFile(0), boost::filesystem::owner_read | boost::filesystem::owner_write);
    EXPECT_EQ(pos, CDiskBlockPos(0, static_cast<unsigned int>(nFileSize)));
    EXPECT_NE(log.find("FindBlockPos: cannot read all of blk00000.dat past 158; it is kept as it is"),
              std::string::npos);
}

TEST_F(BlockFiles, AFatalErrorOnAReadOnlyVolumeNamesItAndARepeatWhileStoppingIsNotReported)
{
    LogCapture log;
    disk.readOnly = true;
    disk.freeBytes = 50 * MiB - 1; // a read-only volume may look full as well: read-only is named
    AbortNode("Failed to write block");
    EXPECT_EQ(GetStatusWarning(), "Failed to write block (Data directory is read-only!)");
    EXPECT_TRUE(ShutdownRequested());
    // Every block arriving while the node stops meets it again.
    AbortNode("Failed to write block");
    AbortNode("Failed to write undo data");
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Data directory is read-only!"}));
    const std::string text = log.Finish();
    EXPECT_EQ(CountOf(text, "*** Failed to write block (Data directory is read-only!)\n"), 1u);
    EXPECT_EQ(CountOf(text, "*** Failed to write undo data (Data directory is read-only!)\n"), 1u);

    // A new stop reports again.
    fRequestShutdown = false;
    disk.readOnly = false;
    disk.freeBytes = 50 * MiB - 1;
    AbortNode("Failed to write block");
    EXPECT_EQ(messages.back(), "Error: Disk space is low!");
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(BlockFiles, NewChunkMakesAPruneCheckDueInPruneMode)
{
    CDiskBlockPos pos;
    Find(pos, 1000);
    EXPECT_FALSE(fCheckForPruning);
    fPruneMode = true;
    Find(pos, 1000);
    EXPECT_FALSE(fCheckForPruning); // same chunk
    vinfoBlockFile[0].nSize = 16 * MiB - 10;
    Find(pos, 100);
    EXPECT_TRUE(fCheckForPruning);
}

TEST(BlockFileInfo, CountsBlocksAndTheirRanges)
{
    CBlockFileInfo info;
    info.AddBlock(10, 2000);
    info.AddBlock(5, 3000);
    info.AddBlock(7, 1000);
    EXPECT_EQ(info.nBlocks, 3u);
    EXPECT_EQ(info.nHeightFirst, 5u);
    EXPECT_EQ(info.nHeightLast, 10u);
    EXPECT_EQ(info.nTimeFirst, 1000u);
    EXPECT_EQ(info.nTimeLast, 3000u);
    info.nSize = 42;
    EXPECT_EQ(info.ToString(), "CBlockFileInfo(blocks=3, size=42, heights=5...10, time=1970-01-01...1970-01-01)");
    info.SetNull();
    info.AddBlock(100, 1500000000);
    EXPECT_EQ(info.nHeightFirst, 100u); // the first block sets the lowest height even above 0
    EXPECT_EQ(info.ToString(), "CBlockFileInfo(blocks=1, size=0, heights=100...100, time=2017-07-14...2017-07-14)");
    EXPECT_EQ(CDiskBlockPos(2, 77).ToString(), "CBlockDiskPos(nFile=2, nPos=77)");
}

} // namespace
