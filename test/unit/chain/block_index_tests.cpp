// The block index over its life: new headers and their lateness, block data arriving before its
// parent's, loading from the database (and refusing a database that cannot be loaded), unloading,
// the initial-download test, the checkpoint rule for new headers, and the consistency check
// stopping at a broken invariant.
#include "disk_chain.h"

#include "chain_globals_test_util.h"
#include "log_capture.h"
#include "test_chain_params.h"

#include "chain/checkpoints.h"
#include "chain/mempool_access.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace chaintest;

class BlockIndexLifeTest : public DiskChainTest
{
protected:
    // The header of a new block on pindexPrev.
    CBlockHeader HeaderOn(const CBlockIndex* pindexPrev) { return MakeBlock({}, 0, Algo::SHA256D, pindexPrev); }

    // Open() and what it logged. The capture takes standard output, where a failed assertion is
    // written too: the caller asserts after it, so that a failure shows.
    bool OpenLogged(std::string& strLog)
    {
        LogCapture log;
        const bool fLoaded = Open();
        strLog = log.Take();
        return fLoaded;
    }
};

TEST_F(BlockIndexLifeTest, NewHeadersRecordHowLateTheyCame)
{
    Grow(10);
    LOCK(cs_main);
    const struct {
        const char* name;
        int nParentHeight;
        bool fImporting;
        bool fReindex;
        int nLate;
    } cases[] = {
        {"five below the tip", 4, false, false, 5},
        {"one below the tip", 8, false, false, 1},
        {"at the tip's height", 9, false, false, 0},
        {"above the tip", 10, false, false, 0},
        {"five below, while importing", 4, true, false, 0},
        {"five below, while reindexing", 4, false, true, 0},
    };
    uint32_t nSibling = 0;
    for (const auto& c : cases) {
        fImporting = c.fImporting;
        fReindex = c.fReindex;
        CBlockHeader header = HeaderOn(chainActive[c.nParentHeight]);
        header.nTime += ++nSibling;  // a new sibling each time
        CBlockIndex* pindex = AddToBlockIndex(header);
        fImporting = false;
        fReindex = false;
        EXPECT_EQ(pindex->nLateBlocks, c.nLate) << c.name;
        EXPECT_EQ(pindex->nHeight, c.nParentHeight + 1) << c.name;
        EXPECT_EQ(pindex->pprev, chainActive[c.nParentHeight]) << c.name;
        EXPECT_EQ(pindex->nStatus, static_cast<uint32_t>(BLOCK_VALID_TREE)) << c.name;
        EXPECT_EQ(pindex->nChainWork, ComputeChainWork(*pindex, Params().GetConsensus())) << c.name;
        EXPECT_EQ(setDirtyBlockIndex.count(pindex), 1u) << c.name;
        // A second copy of the header changes nothing.
        EXPECT_EQ(AddToBlockIndex(header), pindex) << c.name;
    }
    // Only the header above the tip has more work than the tip.
    EXPECT_EQ(pindexBestHeader->nHeight, 11);

    // A header whose parent is unknown stands alone at height 0.
    CBlockHeader orphan = HeaderOn(chainActive.Tip());
    orphan.hashPrevBlock = TestHash(3);
    CBlockIndex* pindex = AddToBlockIndex(orphan);
    EXPECT_EQ(pindex->pprev, nullptr);
    EXPECT_EQ(pindex->nHeight, 0);
    EXPECT_EQ(pindex->nLateBlocks, 0);
    mapBlockIndex.erase(orphan.GetHash());
    setDirtyBlockIndex.erase(pindex);
}

TEST_F(BlockIndexLifeTest, DataBeforeItsParentsWaitsForIt)
{
    Grow(2);
    const uint32_t nTipTx = chainActive.Tip()->nChainTx;
    const CBlock parent = MakeBlock();
    const CBlock child = MakeBlock({}, 0, Algo::SHA256D, [&] {
        LOCK(cs_main);
        return AddToBlockIndex(parent);
    }());
    CBlockIndex* pindexChild = Store(child);
    CBlockIndex* pindexParent = pindexChild->pprev;
    {
        LOCK(cs_main);
        EXPECT_EQ(pindexChild->nChainTx, 0u);
        EXPECT_EQ(pindexChild->nSequenceId, 0u);
        EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 0u);
        ASSERT_EQ(mapBlocksUnlinked.count(pindexParent), 1u);
        EXPECT_EQ(mapBlocksUnlinked.find(pindexParent)->second, pindexChild);
    }
    Store(parent);
    LOCK(cs_main);
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    EXPECT_EQ(pindexParent->nChainTx, nTipTx + 1);
    EXPECT_EQ(pindexChild->nChainTx, nTipTx + 2);
    EXPECT_LT(pindexParent->nSequenceId, pindexChild->nSequenceId);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexParent), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 1u);
}

TEST_F(BlockIndexLifeTest, LoadingReadsFlagsAndEveryFileRecord)
{
    Grow(3);
    {
        LOCK2(cs_main, cs_LastBlockFile);
        // A file past the last one that a crash left recorded.
        CBlockFileInfo extra;
        extra.nBlocks = 7;
        const std::vector<std::pair<int, const CBlockFileInfo*>> files{{nLastBlockFile + 1, &extra}};
        ASSERT_TRUE(pblocktree->WriteBatchSync(files, nLastBlockFile, {}));
        ASSERT_TRUE(pblocktree->WriteReindexing(true));
        ASSERT_TRUE(pblocktree->WriteFlag("prunedblockfiles", true));
    }
    fTxIndex = false;
    LogCapture log;
    ASSERT_TRUE(Reopen());
    const std::string text = log.Take();
    EXPECT_TRUE(fReindex);
    EXPECT_TRUE(fHavePruned);
    // A flag never written keeps the option's value.
    EXPECT_FALSE(fTxIndex);
    ASSERT_EQ(vinfoBlockFile.size(), 2u);
    EXPECT_EQ(vinfoBlockFile[1].nBlocks, 7u);
    EXPECT_EQ(vinfoBlockFile[0].nBlocks, 4u);
    for (const char* line :
         {"LoadBlockIndexDB: last block file = 0", "Checking all blk files are present...",
          "LoadBlockIndexDB(): Block files have previously been pruned", "LoadBlockIndexDB: transaction index disabled",
          "LoadBlockIndexDB: spent index disabled", "LoadBlockIndexDB: hashBestChain="}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // While a reindex is asked for, loading does nothing.
    UnloadBlockIndex();
    LOCK(cs_main);
    EXPECT_TRUE(LoadBlockIndex(Params()));
    EXPECT_TRUE(mapBlockIndex.empty());
    fReindex = false;
}

TEST_F(BlockIndexLifeTest, DatabasesThatCannotBeLoadedAreRefused)
{
    Grow(3);
    const uint256 tip = chainActive.Tip()->GetBlockHash();
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));

    // A blk file that holds stored blocks is gone.
    Close();
    const boost::filesystem::path blk = BlockFile(0);
    boost::filesystem::rename(blk, blk.string() + ".away");
    std::string strLog;
    EXPECT_FALSE(OpenLogged(strLog));
    EXPECT_NE(strLog.find("Checking all blk files are present..."), std::string::npos);
    boost::filesystem::rename(blk.string() + ".away", blk);
    UnloadBlockIndex();
    ASSERT_TRUE(Open());

    // The chain state stands on a block the index holds as failed.
    {
        LOCK(cs_main);
        CBlockIndex* pindex = chainActive.Tip();
        pindex->nStatus |= BLOCK_FAILED_VALID;
        ASSERT_TRUE(pblocktree->WriteBatchSync({}, nLastBlockFile, {pindex}));
    }
    Close();
    EXPECT_FALSE(OpenLogged(strLog));
    EXPECT_NE(strLog.find("ERROR: LoadBlockIndexDB: the chain state's best block " + tip.ToString() +
                          " is not a valid tip of the block index"),
              std::string::npos);

    // An index record that does not parse.
    UnloadBlockIndex();
    ASSERT_TRUE(pblocktree->Write(std::make_pair(DB_BLOCK_INDEX, TestHash(1)), std::string("x")));
    Close();
    EXPECT_FALSE(OpenLogged(strLog));
    EXPECT_NE(strLog.find("ERROR: LoadBlockIndexGuts: failed to read value"), std::string::npos);
}

// Damaged records that once stopped the process on an assertion or sized a table by a stored
// number: an entry whose height does not follow its parent's, and a last block file out of range.
TEST_F(BlockIndexLifeTest, RecordsThatWouldBreakTheLoadedIndexAreRefused)
{
    Grow(3);
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    // Every block lies in file 0, the one file with statistics: 0 and 1 may be the last.
    for (const int nStored : {-1, 2, 0x7fffffff}) {
        Close();
        ASSERT_TRUE(CBlockTreeDB(1 << 20, false, false, &indexEnv).Write(DB_LAST_BLOCK, nStored));
        std::string strLog;
        EXPECT_FALSE(OpenLogged(strLog)) << nStored;
        EXPECT_NE(strLog.find("ERROR: LoadBlockIndexDB: last block file " + std::to_string(nStored) + " out of range"),
                  std::string::npos)
            << nStored;
        EXPECT_EQ(nLastBlockFile, 0);
        UnloadBlockIndex();
    }
    Close();
    ASSERT_TRUE(CBlockTreeDB(1 << 20, false, false, &indexEnv).Write(DB_LAST_BLOCK, 1));
    ASSERT_TRUE(Open());

    {
        LOCK(cs_main);
        CBlockIndex* pindex = chainActive.Tip();
        pindex->nHeight += 5;
        ASSERT_TRUE(pblocktree->WriteBatchSync({}, nLastBlockFile, {pindex}));
        pindex->nHeight -= 5;
    }
    Close();
    std::string strLog;
    EXPECT_FALSE(OpenLogged(strLog));
    EXPECT_NE(strLog.find("at height 8 does not follow its parent"), std::string::npos);
}

// A table of index entries that fails its checksum: the load names the damage instead of going on
// with the entries it could read.
TEST_F(BlockIndexLifeTest, ADamagedTableOfEntriesIsNamedNotLoadedShort)
{
    Grow(200);
    // Opened once more, the index keeps its entries in tables.
    ASSERT_TRUE(Reopen());
    Close();
    // Past the table's first block of 4 KiB (the flags), among the entries.
    ASSERT_GE(dbtest::DamageTables(GetDataDirectory() / "blocks" / "index", 8000), 1);
    LogCapture log;
    EXPECT_THROW(Open(), block_index_damaged);
    EXPECT_NE(log.Take().find("Corruption: block checksum mismatch"), std::string::npos);
}

TEST_F(BlockIndexLifeTest, ABestBlockTheIndexDoesNotKnowIsADamagedDatabase)
{
    Grow(2);
    {
        LOCK(cs_main);
        EXPECT_FALSE(ChainStateBestBlockUnknown());
        pcoinsTip->SetBestBlock(TestHash(4));
    }
    // The index lost entries (a cut log): loading it as a new node's would write over stored blocks.
    Close();
    std::string strLog;
    EXPECT_FALSE(OpenLogged(strLog));
    EXPECT_NE(strLog.find("ERROR: LoadBlockIndexDB: the chain state's best block " + TestHash(4).ToString() +
                          " is not in the block index"),
              std::string::npos);
    LOCK(cs_main);
    // What start-up reads as a damaged database, with nothing taken up and the chain state as stored.
    EXPECT_TRUE(ChainStateBestBlockUnknown());
    EXPECT_EQ(chainActive.Tip(), nullptr);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), TestHash(4));
}

TEST_F(BlockIndexLifeTest, UnloadingEmptiesEverythingThatPointsIntoTheIndex)
{
    Grow(3);
    int nPoolCleared = 0;
    SetMempoolClearFunction([&nPoolCleared] { nPoolCleared++; });
    {
        LOCK(cs_main);
        pindexBestInvalid = pindexBestForkTip = pindexBestForkBase = chainActive.Tip();
        mapBlocksUnlinked.insert(std::make_pair(chainActive.Tip(), chainActive.Tip()));
        VersionBitsTipState(Params().GetConsensus(), Consensus::DEPLOYMENT_CSV);
        warningcache[0][chainActive.Tip()] = THRESHOLD_DEFINED;
        fHavePruned = true;
    }
    UnloadBlockIndex();
    SetMempoolClearFunction({});
    LOCK2(cs_main, cs_LastBlockFile);
    EXPECT_EQ(nPoolCleared, 1);
    EXPECT_TRUE(mapBlockIndex.empty());
    EXPECT_TRUE(setBlockIndexCandidates.empty());
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_TRUE(setDirtyFileInfo.empty());
    EXPECT_TRUE(vinfoBlockFile.empty());
    EXPECT_EQ(chainActive.Tip(), nullptr);
    EXPECT_EQ(pindexBestHeader, nullptr);
    EXPECT_EQ(pindexBestInvalid, nullptr);
    EXPECT_EQ(pindexBestForkTip, nullptr);
    EXPECT_EQ(pindexBestForkBase, nullptr);
    EXPECT_EQ(nLastBlockFile, 0);
    EXPECT_EQ(nBlockSequenceId, 1u);
    EXPECT_TRUE(warningcache[0].empty());
    for (const ThresholdConditionCache& cache : versionbitscache.caches) EXPECT_TRUE(cache.empty());
    EXPECT_FALSE(fHavePruned);
}

// The initial-download test on synthetic chains; the latch is opened again for every case.
class InitialDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        ResetInitialBlockDownloadLatch();
    }
    void TearDown() override
    {
        const char* argv[] = {"zorvaned"};
        ParseCommandLine(1, argv);
        SetMockTime(0);
        fImporting = false;
        fReindex = false;
        ResetInitialBlockDownloadLatch();
        SelectParams(CBaseChainParams::REGTEST);
    }
    ActiveChainFixture chain;
};

TEST_F(InitialDownloadTest, ByTipAgeImportAndTheLatch)
{
    EXPECT_TRUE(IsInitialBlockDownload());  // no tip
    const CBlockIndex* pindexTip = chain.Activate(5).back();
    const int64_t nMaxTipAge = Params().MaxTipAge();
    SetMockTime(pindexTip->GetBlockTime() + nMaxTipAge + 1);
    EXPECT_TRUE(IsInitialBlockDownload());
    SetMockTime(pindexTip->GetBlockTime() + nMaxTipAge);
    fImporting = true;
    EXPECT_TRUE(IsInitialBlockDownload());
    fImporting = false;
    fReindex = true;
    EXPECT_TRUE(IsInitialBlockDownload());
    fReindex = false;
    EXPECT_FALSE(IsInitialBlockDownload());
    // Latched: false for good, whatever the tip's age or the import does.
    SetMockTime(pindexTip->GetBlockTime() + 10 * nMaxTipAge);
    fImporting = true;
    EXPECT_FALSE(IsInitialBlockDownload());
    fImporting = false;

    // "-maxtipage=0": only a tip of the current second will do.
    ResetInitialBlockDownloadLatch();
    ASSERT_TRUE(SetArgIfUnset("-maxtipage", "0"));
    SetMockTime(pindexTip->GetBlockTime() + 1);
    EXPECT_TRUE(IsInitialBlockDownload());
    SetMockTime(pindexTip->GetBlockTime());
    EXPECT_FALSE(IsInitialBlockDownload());
}

TEST_F(InitialDownloadTest, TheBlockBeforeTheUpgradeEndsItWhateverItsAge)
{
    SelectParams(CBaseChainParams::MAIN);
    const int nQVXOHeight = Params().GetConsensus().nQVXOHeight;
    SetMockTime(int64_t{2000000000});
    for (const int nTipHeight : {nQVXOHeight - 2, nQVXOHeight - 1}) {
        ResetInitialBlockDownloadLatch();
        LOCK(cs_main);
        chainActive.SetTip(chain.tree.Root(nTipHeight, headertree::HeaderSpec().Time(1500000000)));
        EXPECT_EQ(IsInitialBlockDownload(), nTipHeight != nQVXOHeight - 1) << nTipHeight;
        chainActive.SetTip(nullptr);
    }
}

TEST(CheckpointIndexTest, HeadersBelowTheLastCheckpointAreRefused)
{
    SelectParams(CBaseChainParams::REGTEST);
    ActiveChainFixture chain;
    const std::vector<CBlockIndex*> blocks = chain.tree.Chain(8);
    TestChainParams params(Params());
    params.Consensus().hashGenesisBlock = blocks[0]->GetBlockHash();
    const struct {
        int nParent;
        bool fOk;
    } cases[] = {{0, true}, {3, false}, {4, true}, {7, true}};

    LOCK(cs_main);
    for (const bool fKnown : {true, false}) {
        // The last checkpoint at height 5, or one the index does not hold.
        params.MutableCheckpoints().mapCheckpoints = {{0, blocks[0]->GetBlockHash()},
                                                      {5, fKnown ? blocks[5]->GetBlockHash() : TestHash(5)}};
        for (const auto& c : cases) {
            CValidationState state;
            LogCapture log;
            const bool fOk = CheckIndexAgainstCheckpoint(blocks[c.nParent], state, params, TestHash(1));
            const std::string text = log.Take();
            EXPECT_EQ(fOk, c.fOk || !fKnown) << c.nParent;
            if (fOk) continue;
            int nDoS = 0;
            EXPECT_TRUE(state.IsInvalid(nDoS));
            EXPECT_EQ(nDoS, 100);
            EXPECT_EQ(state.GetRejectCode(), 0u);
            EXPECT_EQ(state.GetRejectReason(), "");
            EXPECT_NE(text.find("CheckIndexAgainstCheckpoint: forked chain older than last checkpoint (height 4)"),
                      std::string::npos)
                << text;
        }
    }
}

// The consistency check on a synthetic tree: silent while every invariant holds, stopping with the
// invariant's text at the first that does not.
class CheckBlockIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SelectParams(CBaseChainParams::REGTEST);
        fCheckBlockIndex = true;
        blocks = chain.Activate(6);
        params.Consensus().hashGenesisBlock = blocks[0]->GetBlockHash();
        LOCK(cs_main);
        setBlockIndexCandidates.insert(blocks.back());
    }
    void TearDown() override
    {
        LOCK(cs_main);
        setBlockIndexCandidates.clear();
        fCheckBlockIndex = false;
    }
    void Check() { CheckBlockIndex(params.GetConsensus()); }

    ActiveChainFixture chain;
    std::vector<CBlockIndex*> blocks;
    TestChainParams params{Params(CBaseChainParams::REGTEST)};
};

TEST_F(CheckBlockIndexTest, AConsistentIndexPasses)
{
    Check();
    // A side branch worse than the tip, and one better whose every entry is a candidate.
    chain.tree.Extend(blocks[3], 2);
    CBlockIndex* better = blocks[4];
    for (int i = 0; i < 3; i++) {
        better = chain.tree.Add(better, headertree::HeaderSpec().Work(arith_uint256(3)));
        LOCK(cs_main);
        setBlockIndexCandidates.insert(better);
    }
    Check();
}

TEST_F(CheckBlockIndexTest, ABrokenInvariantStopsTheProcess)
{
    EXPECT_DEATH(
        {
            blocks[3]->nHeight = 7;
            Check();
        },
        "pindex->nHeight == nHeight");
    EXPECT_DEATH(
        {
            LOCK(cs_main);
            setBlockIndexCandidates.clear();
            Check();
        },
        "setBlockIndexCandidates.count\\(pindex\\) \\|\\| ChainGuardRefuses\\(pindex, consensusParams\\)");
    EXPECT_DEATH(
        {
            LOCK(cs_main);
            setBlockIndexCandidates.insert(blocks[2]);
            Check();
        },
        "setBlockIndexCandidates.count\\(pindex\\) == 0");
    EXPECT_DEATH(
        {
            blocks[4]->nStatus |= BLOCK_HAVE_UNDO;
            blocks[4]->nStatus &= ~BLOCK_HAVE_DATA;
            Check();
        },
        "!\\(pindex->nStatus & BLOCK_HAVE_DATA\\) == \\(pindex->nTx == 0\\)");
    EXPECT_DEATH(
        {
            blocks[5]->nChainWork = blocks[4]->nChainWork - 1;
            Check();
        },
        "pindex->pprev == NULL \\|\\| pindex->nChainWork >= pindex->pprev->nChainWork");
    EXPECT_DEATH(
        {
            params.Consensus().hashGenesisBlock = TestHash(1);
            Check();
        },
        "pindex->GetBlockHash\\(\\) == consensusParams.hashGenesisBlock");
    EXPECT_DEATH(
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
            Check();
        },
        "mapBlockIndex.size\\(\\) <= 1");
}

} // namespace
