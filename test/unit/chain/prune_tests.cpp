#include "chain/prune.h"

#include "chain/flush_state.h"
#include "chain/validation_state.h"
#include "chainstate_fixture.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using chainstatetest::ChainStateTest;
using chainstatetest::MiB;

// A chain of 1401 blocks (regtest prunes only above height 1000) in four files of 400 heights
// each, the last one being appended to; each file uses 30 MiB of blocks and 5 MiB of undo data.
class Prune : public ChainStateTest
{
protected:
    static constexpr int kTipHeight = 1400;
    static constexpr int kPerFile = 400;

    void SetUp() override
    {
        ChainStateTest::SetUp();
        chain = tree.Chain(kTipHeight);
        BuildFiles();
    }

    // Resets the globals and puts every block back into its file, the files on disk too.
    void BuildFiles()
    {
        ResetGlobals();
        LOCK2(cs_main, cs_LastBlockFile);
        vinfoBlockFile.resize(4);
        for (CBlockIndex* pindex : chain) {
            const int file = pindex->nHeight / kPerFile;
            pindex->nStatus = BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO;
            pindex->nFile = file;
            pindex->nDataPos = 8 + static_cast<uint32_t>(pindex->nHeight % kPerFile) * 100;
            pindex->nUndoPos = 8;
            vinfoBlockFile[file].AddBlock(static_cast<uint32_t>(pindex->nHeight), pindex->nTime);
        }
        for (CBlockFileInfo& info : vinfoBlockFile) {
            info.nSize = 30 * MiB;
            info.nUndoSize = 5 * MiB;
        }
        nLastBlockFile = 3;
        chainActive.SetTip(chain.back());
        fPruneMode = true;
        for (int n = 0; n < 4; ++n) {
            fclose(OpenBlockFile(CDiskBlockPos(n, 0)));
            fclose(OpenUndoFile(CDiskBlockPos(n, 0)));
        }
    }

    std::set<int> Choose(uint64_t target, uint64_t pruneAfter = 1000)
    {
        nPruneTarget = target;
        std::set<int> files;
        LogCapture capture;
        FindFilesToPrune(files, pruneAfter);
        log = capture.Finish();
        return files;
    }

    std::vector<CBlockIndex*> chain;
    std::string log;
};

TEST_F(Prune, OldestFilesGoUntilTheTargetIsMet)
{
    dbtest::DebugCategories debug({"prune"});
    // 140 MiB used, 17 MiB buffer: two files must go for 60 MiB; the third still holds blocks
    // within 288 of the tip (up to 1199 > 1112).
    EXPECT_EQ(Choose(60 * MiB), (std::set<int>{0, 1}));
    EXPECT_NE(log.find("Prune: target=60MiB actual=70MiB diff=-10MiB max_prune_height=1112 removed 2 blk/rev pairs\n"),
              std::string::npos)
        << log;

    for (const CBlockIndex* pindex : chain) {
        if (pindex->nHeight < 2 * kPerFile) {
            EXPECT_EQ(pindex->nStatus & BLOCK_HAVE_MASK, 0u) << pindex->nHeight;
            EXPECT_EQ(pindex->nFile, 0);
            EXPECT_EQ(pindex->nDataPos, 0u);
            EXPECT_EQ(pindex->nUndoPos, 0u);
            EXPECT_EQ(setDirtyBlockIndex.count(const_cast<CBlockIndex*>(pindex)), 1u);
        } else {
            EXPECT_EQ(pindex->nStatus & BLOCK_HAVE_MASK, static_cast<uint32_t>(BLOCK_HAVE_MASK));
        }
    }
    EXPECT_EQ(vinfoBlockFile[0].nSize, 0u);
    EXPECT_EQ(vinfoBlockFile[1].nBlocks, 0u);
    EXPECT_EQ(setDirtyFileInfo, (std::set<int>{0, 1}));
    // Choosing deletes nothing yet.
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(0)));
}

TEST_F(Prune, WhatIsNeverPruned)
{
    struct Case {
        const char* name;
        uint64_t target;
        uint64_t pruneAfter;
        std::set<int> chosen;
    };
    const std::vector<Case> cases = {
        {"tip at the prune-after height", 1, kTipHeight, {}},
        {"no target", 0, 1000, {}},
        {"usage within the target", 140 * MiB + 17 * MiB + 1, 1000, {}},
        {"usage plus buffer reaching the target", 140 * MiB + 17 * MiB, 1000, {0}},
        // Everything would have to go: still never the current file, nor the last 288 blocks.
        {"tiny target", 1, 1000, {0, 1}},
    };
    for (const Case& c : cases) {
        BuildFiles();
        EXPECT_EQ(Choose(c.target, c.pruneAfter), c.chosen) << c.name;
    }
}

TEST_F(Prune, PrunedBlocksLeaveTheUnlinkedSet)
{
    CBlockIndex* early = chain[10];
    CBlockIndex* late = chain[1300];
    mapBlocksUnlinked.emplace(early->pprev, early);
    mapBlocksUnlinked.emplace(early->pprev, late); // another child waiting on the same parent
    mapBlocksUnlinked.emplace(late->pprev, late);
    LOCK2(cs_main, cs_LastBlockFile);
    PruneOneBlockFile(0);
    EXPECT_EQ(mapBlocksUnlinked.size(), 2u);
    for (const auto& pair : mapBlocksUnlinked) EXPECT_EQ(pair.second, late);
}

TEST_F(Prune, UnlinkDeletesBothFilesOfEachNumber)
{
    LogCapture capture;
    UnlinkPrunedFiles({1, 0, 7}); // 7 never existed
    EXPECT_EQ(capture.Finish(), "Prune: UnlinkPrunedFiles deleted blk/rev (00000)\n"
                                "Prune: UnlinkPrunedFiles deleted blk/rev (00001)\n"
                                "Prune: UnlinkPrunedFiles deleted blk/rev (00007)\n");
    for (int n : {0, 1}) {
        EXPECT_FALSE(boost::filesystem::exists(BlockFile(n)));
        EXPECT_FALSE(boost::filesystem::exists(UndoFile(n)));
    }
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(2)));
    EXPECT_EQ(CalculateCurrentUsage(), 4 * 35 * MiB); // statistics are not this function's
}

// Runs a flush in NONE mode, quietly.
bool FlushNone(CValidationState& state)
{
    LogCapture capture;
    return FlushStateToDisk(state, FLUSH_STATE_NONE);
}

TEST_F(Prune, FilesGoOnlyAfterTheIndexNamesThemPruned)
{
    nPruneTarget = 60 * MiB;
    fHavePruned = true; // recorded by an earlier prune: the index write is the flush's only write
    fCheckForPruning = true;
    indexEnv.failWrites = true;
    CValidationState state;
    EXPECT_FALSE(FlushNone(state));
    indexEnv.failWrites = false;
    EXPECT_FALSE(fCheckForPruning);
    // The stored index still names the chosen files: they stay on disk.
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(0)));
    EXPECT_TRUE(boost::filesystem::exists(UndoFile(1)));

    // The next flush writes the index and only then deletes them.
    EXPECT_TRUE(FlushNone(state));
    for (int n : {0, 1}) {
        EXPECT_FALSE(boost::filesystem::exists(BlockFile(n)));
        EXPECT_FALSE(boost::filesystem::exists(UndoFile(n)));
    }
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(2)));
    CBlockFileInfo info;
    ASSERT_TRUE(pblocktree->ReadBlockFileInfo(0, info));
    EXPECT_EQ(info.nSize, 0u);
    EXPECT_TRUE(setDirtyBlockIndex.empty());
}

TEST_F(Prune, TheFlagIsRecordedBeforeAnyFileGoes)
{
    nPruneTarget = 60 * MiB;
    fCheckForPruning = true;
    indexEnv.failWrites = true;
    CValidationState state;
    EXPECT_FALSE(FlushNone(state));
    indexEnv.failWrites = false;
    EXPECT_FALSE(fHavePruned);
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(0)));

    EXPECT_TRUE(FlushNone(state));
    EXPECT_TRUE(fHavePruned);
    bool flag = false;
    ASSERT_TRUE(pblocktree->ReadFlag("prunedblockfiles", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));
}

TEST_F(Prune, PruneAndFlushRunsTheCheck)
{
    nPruneTarget = 60 * MiB;
    {
        LogCapture capture;
        PruneAndFlush();
    }
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));
    EXPECT_TRUE(fHavePruned);

    // Not while reindexing.
    BuildFiles();
    nPruneTarget = 60 * MiB;
    fReindex = true;
    {
        LogCapture capture;
        PruneAndFlush();
    }
    EXPECT_TRUE(boost::filesystem::exists(BlockFile(0)));
}

} // namespace
