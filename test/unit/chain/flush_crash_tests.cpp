// A node killed in the middle of writing its chain state: a child process loads the fixture,
// writes it down, connects more blocks and is killed with SIGKILL half-way through one write of
// the next flush (the block index's or the coins'). The databases it leaves must load as a
// consistent chain that passes the start-up check, with nothing lost that a restart cannot
// connect again. A cut-off undo record is what the start-up check itself reports.
#include "disk_chain.h"

#include "chain/flush_state.h"
#include "chain/verify_db.h"
#include "log_capture.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace chaintest;

// Which database's write is torn, and at which append to its log (LevelDB appends a record's
// header and then its body: the first tears the header, the second the body).
struct CrashPoint {
    bool fIndex;
    int nAppend;
};

// Exit codes of a child that was not killed where it should have been.
constexpr int CHILD_SETUP_FAILED = 2;
constexpr int CHILD_NOT_KILLED = 3;

constexpr int EXTRA_BLOCKS = 5;

class FlushCrashTest : public DiskChainTest, public ::testing::WithParamInterface<CrashPoint>
{
protected:
    // The databases are opened only after the child is gone: a process that forks must not have
    // LevelDB running.
    void SetUp() override {}
    void TearDown() override
    {
        if (fOpened) DiskChainTest::TearDown();
    }

    // The child: the fixture written down, then more blocks, then the flush that is torn.
    [[noreturn]] void RunChild(const CrashPoint& point)
    {
        DiskChainTest::SetUp();
        LoadFixture();
        CValidationState state;
        if (HasFailure() || !FlushStateToDisk(state, FLUSH_STATE_ALWAYS)) _exit(CHILD_SETUP_FAILED);
        const CAmount value = CoinbaseOf(1).vout[0].nValue;
        for (int i = 0; i < EXTRA_BLOCKS; i++) {
            Add(MakeBlock({Spend({CoinbaseOut(1 + i)}, {ToKey(value - 1000)})}, 1000));
        }
        if (HasFailure()) _exit(CHILD_SETUP_FAILED);
        (point.fIndex ? indexEnv : coinsEnv).crashAtAppend = point.nAppend;
        (void)FlushStateToDisk(state, FLUSH_STATE_ALWAYS); // killed inside, or the parent sees it was not
        _exit(CHILD_NOT_KILLED);
    }

    // The parent, after the child: opens the databases and loads the index as start-up does.
    bool StartAgain()
    {
        ChainStateTest::SetUp();
        fCheckBlockIndex = true;
        fOpened = true;
        ResetInitialBlockDownloadLatch();
        LOCK(cs_main);
        if (!LoadBlockIndex(Params())) return false;
        CheckBlockIndex(Params().GetConsensus());
        genesis = chainActive.Genesis();
        return true;
    }

    bool fOpened = false;
};

TEST_P(FlushCrashTest, TheNextStartFindsAConsistentChain)
{
    const CrashPoint point = GetParam();
    const int nFixtureTip = static_cast<int>(regtestchain::Blocks().size()) - 1;
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) RunChild(point);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(StartAgain());
    // The torn write is gone; the chain state stands where the last complete flush left it.
    ASSERT_NE(chainActive.Tip(), nullptr);
    EXPECT_EQ(chainActive.Height(), nFixtureTip);
    EXPECT_EQ(mapBlockIndex.size(), static_cast<size_t>(nFixtureTip + 1 + (point.fIndex ? 0 : EXTRA_BLOCKS)));
    {
        CVerifyDB verify;
        LogCapture log;
        EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), 4, 0)) << log.Take();
    }

    if (!point.fIndex) {
        // The index was written before the coins: the blocks after the flushed tip are known with
        // their data and undo data, and connect again.
        std::vector<CBlockIndex*> pending;
        {
            LOCK(cs_main);
            for (CBlockIndex* pindex = *setBlockIndexCandidates.rbegin(); pindex != chainActive.Tip();
                 pindex = pindex->pprev) {
                ASSERT_NE(pindex, nullptr);
                EXPECT_TRUE(pindex->nStatus & BLOCK_HAVE_UNDO);
                pending.insert(pending.begin(), pindex);
            }
        }
        ASSERT_EQ(pending.size(), static_cast<size_t>(EXTRA_BLOCKS));
        for (CBlockIndex* pindex : pending) {
            CValidationState state;
            EXPECT_TRUE(Connect(pindex, state)) << FormatStateMessage(state);
        }
        EXPECT_EQ(chainActive.Height(), nFixtureTip + EXTRA_BLOCKS);
    } else {
        // The blocks after the flushed tip were never recorded: the next ones go where they lay.
        Grow(EXTRA_BLOCKS);
        EXPECT_EQ(chainActive.Height(), nFixtureTip + EXTRA_BLOCKS);
    }
}

INSTANTIATE_TEST_SUITE_P(TornWrites, FlushCrashTest,
                         ::testing::Values(CrashPoint{true, 1}, CrashPoint{true, 2}, CrashPoint{false, 1},
                                           CrashPoint{false, 2}),
                         [](const ::testing::TestParamInfo<CrashPoint>& info) {
                             return std::string(info.param.fIndex ? "Index" : "Coins") +
                                    (info.param.nAppend == 1 ? "RecordHeader" : "RecordBody");
                         });

// Undo data cut off (as a power cut before the rev file reached the disk would leave it) is found
// by the start-up check at level 2, at the block it belongs to.
class TornUndoTest : public DiskChainTest
{
};

TEST_F(TornUndoTest, TheStartUpCheckReportsTheBlock)
{
    LoadFixture();
    const CAmount value = CoinbaseOf(1).vout[0].nValue;
    CBlockIndex* pindex = Add(MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(value - 1000)})}, 1000));
    const CDiskBlockPos undo = pindex->GetUndoPos();
    const uint256 hash = pindex->GetBlockHash();
    const std::string at = "at " + std::to_string(pindex->nHeight) + ", hash=" + pindex->GetBlockHash().ToString();
    Close();
    boost::filesystem::resize_file(UndoFile(undo.nFile), undo.nPos + 10);
    ASSERT_TRUE(Open());
    ASSERT_EQ(chainActive.Tip()->GetBlockHash(), hash);
    CVerifyDB verify;
    {
        LogCapture log;
        EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), 1, 6));
        log.Take();
    }
    LogCapture log;
    EXPECT_FALSE(verify.VerifyDB(Params(), pcoinsdbview.get(), 2, 6));
    EXPECT_NE(log.Take().find("ERROR: VerifyDB(): *** found bad undo data " + at), std::string::npos);
}

// Blocks stored and connected after the last flush, the node killed, and a power cut before the
// block and undo files reached the disk while the index database made the unsynced entries
// durable (as its open does): the next start reads the blocks above the chain state's best block
// back, takes those whose bytes are gone as never stored, and the chain goes on from the last
// readable block once they are fetched again.
class PowerCutTest : public DiskChainTest
{
protected:
    // The node killed: the index entries as a stored block writes them (unsynced), the coins cache
    // lost.
    void Kill()
    {
        {
            LOCK(cs_main);
            ASSERT_TRUE(WriteDirtyIndex(false));
        }
        UnloadBlockIndex();
        LOCK(cs_main);
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
    }

    // The bytes from nFrom to nTo of a file zeroed, as pages that never reached the disk read.
    static void Zero(const boost::filesystem::path& path, uint64_t nFrom, uint64_t nTo)
    {
        FILE* file = fopen(path.string().c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseek(file, static_cast<long>(nFrom), SEEK_SET), 0);
        const std::vector<char> zeros(nTo - nFrom, 0);
        ASSERT_EQ(fwrite(zeros.data(), 1, zeros.size(), file), zeros.size());
        ASSERT_EQ(fclose(file), 0);
    }

    static unsigned int SizeOfBlock(const CBlock& block)
    {
        return static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
    }
};

TEST_F(PowerCutTest, BlocksWhoseBytesAreGoneAreFetchedAgainAndTheChainGoesOn)
{
    LoadFixture();
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    const int nBest = chainActive.Height();
    std::vector<CBlock> blocks;
    std::vector<CDiskBlockPos> vData;
    std::vector<CDiskBlockPos> vUndo;
    std::vector<uint256> hashes;
    const CAmount value = CoinbaseOf(1).vout[0].nValue;
    for (int i = 0; i < 5; i++) {
        blocks.push_back(MakeBlock({Spend({CoinbaseOut(1 + i)}, {ToKey(value - 1000)})}, 1000));
        const CBlockIndex* pindex = Add(blocks.back());
        vData.push_back(pindex->GetBlockPos());
        vUndo.push_back(pindex->GetUndoPos());
        hashes.push_back(pindex->GetBlockHash());
    }
    Kill();
    // The second block keeps its data but loses its undo record; the third loses its data (its
    // record's first page); the two after it are whole.
    Zero(UndoFile(vUndo[1].nFile), vUndo[1].nPos - 8, vUndo[1].nPos + 40);
    Zero(BlockFile(vData[2].nFile), vData[2].nPos - 8, vData[2].nPos + SizeOfBlock(blocks[2]));

    LogCapture log;
    ASSERT_TRUE(Open());
    const std::string strLog = log.Take();
    EXPECT_NE(strLog.find("LoadBlockIndexDB: block " + hashes[1].ToString() + " at height " +
                          std::to_string(nBest + 2) +
                          ": its undo data in rev00000.dat cannot be read back; it is written again when the block "
                          "is connected\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("LoadBlockIndexDB: block " + hashes[2].ToString() + " at height " +
                          std::to_string(nBest + 3) +
                          ": its data in blk00000.dat cannot be read back; the block is taken as not stored and "
                          "fetched again\n"),
              std::string::npos)
        << strLog;
    {
        LOCK(cs_main);
        EXPECT_EQ(chainActive.Height(), nBest);
        CBlockIndex* pindexLost = LookupBlockIndex(mapBlockIndex, hashes[2]);
        ASSERT_NE(pindexLost, nullptr);
        EXPECT_EQ(pindexLost->nStatus & (BLOCK_HAVE_MASK | BLOCK_VALID_MASK), static_cast<uint32_t>(BLOCK_VALID_TREE));
        EXPECT_EQ(pindexLost->nTx, 0u);
        EXPECT_EQ(LookupBlockIndex(mapBlockIndex, hashes[1])->nStatus & BLOCK_HAVE_MASK,
                  static_cast<uint32_t>(BLOCK_HAVE_DATA));
        // What lies above the lost block waits for it, to be connected and checked again.
        for (int i = 3; i < 5; i++) {
            const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hashes[i]);
            EXPECT_EQ(pindex->nStatus & BLOCK_VALID_MASK, static_cast<uint32_t>(BLOCK_VALID_TRANSACTIONS));
            EXPECT_EQ(pindex->nChainTx, 0u);
        }
        // The best the chain can reach is the last readable block.
        EXPECT_EQ((*setBlockIndexCandidates.rbegin())->GetBlockHash(), hashes[1]);
        // The changes are written at the next flush.
        EXPECT_EQ(setDirtyBlockIndex.count(pindexLost), 1u);
    }

    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(Connect(LookupBlockIndex(mapBlockIndex, hashes[i]), state)) << FormatStateMessage(state);
    }
    // Fetched again: the block and the two waiting for it connect.
    Store(blocks[2]);
    for (int i = 2; i < 5; i++) {
        EXPECT_TRUE(Connect(LookupBlockIndex(mapBlockIndex, hashes[i]), state)) << FormatStateMessage(state);
    }
    EXPECT_EQ(chainActive.Tip()->GetBlockHash(), hashes[4]);
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(chainActive.Tip()->GetBlockHash(), hashes[4]);
    CVerifyDB verify;
    LogCapture verifyLog;
    EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), 4, 0)) << verifyLog.Take();
}

// A block file a power cut took whole (its name never reached the disk) holds no block the chain
// state needs: the start goes on without it.
TEST_F(PowerCutTest, ALastBlockFileThatIsGoneHoldsNoBlockAboveTheChainState)
{
    LoadFixture();
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    const int nBest = chainActive.Height();
    // The next blocks go to a new file.
    {
        LOCK(cs_LastBlockFile);
        vinfoBlockFile[nLastBlockFile].nSize = MAX_BLOCKFILE_SIZE - 100;
    }
    const CBlockIndex* pindex = Grow(2);
    ASSERT_EQ(pindex->nFile, 1);
    Kill();
    boost::filesystem::remove(BlockFile(1));
    boost::filesystem::remove(UndoFile(1));

    ASSERT_TRUE(Open());
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Height(), nBest);
    EXPECT_EQ(setBlockIndexCandidates.size(), 1u);
    EXPECT_EQ(*setBlockIndexCandidates.begin(), chainActive.Tip());
}

} // namespace
