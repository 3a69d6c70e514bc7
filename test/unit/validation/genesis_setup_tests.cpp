// A new data directory: the index flags and the genesis block written by InitBlockIndex, and the
// fixture chain connected through ProcessNewBlock.
#include "node_fixture.h"

#include "chain/block_files.h"
#include "chain/block_read.h"
#include "chain/block_tree_db.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>

using nodetest::FixtureBlocks;

namespace {

class GenesisSetupTest : public nodetest::NodeTest
{
protected:
    GenesisSetupTest() : NodeTest(false, {"-addressindex=1", "-txindex=0"}) {}

    static std::map<std::string, bool> StoredFlags()
    {
        std::map<std::string, bool> flags;
        for (const char* name : {"txindex", "addressindex", "timestampindex", "spentindex"}) {
            bool fValue = false;
            if (pblocktree->ReadFlag(name, fValue)) flags[name] = fValue;
        }
        return flags;
    }
};

} // namespace

TEST_F(GenesisSetupTest, WritesTheFlagsAndTheGenesisBlockOnce)
{
    LogCapture log;
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_NE(log.Finish().find("Initializing databases...\n"), std::string::npos);

    const std::map<std::string, bool> expected{
        {"txindex", false}, {"addressindex", true}, {"timestampindex", false}, {"spentindex", false}};
    EXPECT_EQ(StoredFlags(), expected);
    EXPECT_FALSE(fTxIndex);
    EXPECT_TRUE(fAddressIndex);

    // The genesis block is the tip, stored first in the first block file, and on disk in the chain
    // state before anything else happens.
    const CBlockIndex* pindexGenesis = Tip();
    ASSERT_NE(pindexGenesis, nullptr);
    EXPECT_EQ(pindexGenesis->GetBlockHash(), Params().GetConsensus().hashGenesisBlock);
    EXPECT_EQ(pindexGenesis->GetBlockPos(), CDiskBlockPos(0, 8));
    CBlock block;
    ASSERT_TRUE(ReadBlockFromDisk(block, pindexGenesis, Params().GetConsensus()));
    EXPECT_EQ(block.GetHash(), pindexGenesis->GetBlockHash());
    EXPECT_EQ(pcoinsdbview->GetBestBlock(), pindexGenesis->GetBlockHash());

    // Once there is a chain, the options no longer matter and nothing is written again.
    const uintmax_t nFileSize = SizeOf(BlockFile(0));
    SetOptions({"-txindex=1"});
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_EQ(StoredFlags(), expected);
    EXPECT_FALSE(fTxIndex);
    EXPECT_EQ(SizeOf(BlockFile(0)), nFileSize);
    EXPECT_EQ(Tip(), pindexGenesis);
}

TEST_F(GenesisSetupTest, DuringAReindexWritesTheFlagsButNoBlock)
{
    fReindex = true;
    LogCapture log;
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_NE(log.Finish().find("Initializing databases...\n"), std::string::npos);
    EXPECT_EQ(StoredFlags().size(), 4u);
    EXPECT_EQ(Tip(), nullptr);
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));
    fReindex = false;
}

TEST_F(GenesisSetupTest, TheFixtureChainConnectsOnTheNewGenesisBlock)
{
    ASSERT_TRUE(InitBlockIndex(Params()));
    LoadFixture();
    const CBlockIndex* pindexTip = Tip();
    ASSERT_NE(pindexTip, nullptr);
    EXPECT_EQ(pindexTip->nHeight, 150);
    EXPECT_EQ(pindexTip->GetBlockHash(), FixtureBlocks().back().GetHash());
    EXPECT_TRUE(pindexTip->IsValid(BLOCK_VALID_SCRIPTS));
    LOCK(cs_main);
    for (int h = 1; h <= 150; h++) {
        EXPECT_TRUE(pcoinsTip->HaveCoin(COutPoint(FixtureBlocks()[h].vtx[0].GetHash(), 0))) << h;
    }
}

TEST_F(GenesisSetupTest, BlockFilesTheIndexDoesNotKnowAreNeverWrittenOver)
{
    // Stored blocks whose index is gone: the genesis block would go to the start of the first file.
    boost::filesystem::create_directories(BlockFile(0).parent_path());
    const std::string stored(300, '\x5a');
    {
        std::ofstream out(BlockFile(0).string(), std::ios::binary);
        out << stored;
    }
    EXPECT_TRUE(GenesisWouldOverwriteStoredData(Params()));
    LogCapture log;
    EXPECT_FALSE(InitBlockIndex(Params()));
    EXPECT_NE(log.Finish().find("blk00000.dat holds data at 0, where the genesis block would go"), std::string::npos);
    EXPECT_EQ(Tip(), nullptr);
    std::ifstream in(BlockFile(0).string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);

    // A file of zeros only, as pre-allocation leaves it, holds nothing.
    {
        std::ofstream out(BlockFile(0).string(), std::ios::binary | std::ios::trunc);
        out << std::string(300, '\0');
    }
    EXPECT_FALSE(GenesisWouldOverwriteStoredData(Params()));
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_EQ(Tip()->GetBlockPos(), CDiskBlockPos(0, 8));
}
