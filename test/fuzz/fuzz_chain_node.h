// A node's chain state for the fuzz targets that need one, set up once per process as start-up
// sets it up: the signing context, both databases and the block files in the fuzz data directory,
// the genesis block, the committed regtest chain fixture (blocks 1..height of it), the pool, and
// the clock mocked a minute past the tip so that the node is out of its initial download.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_CHAIN_NODE_H
#define ZORVANE_TEST_FUZZ_FUZZ_CHAIN_NODE_H

#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/initial_download.h"
#include "chainfixture/block_file.h"
#include "chainfixture/fixture_key.h"
#include "mempool/mempool_hooks.h"
#include "primitives/block.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/genesis_setup.h"

#include "fuzz_util.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzz {

inline std::string FixturePath(const std::string& file)
{
    return std::string(ZORVANE_TEST_DATA_DIR) + "/regtest_chain/" + file;
}

class ChainNode
{
public:
    // Options go to the data directory's command line; height -1 loads the whole fixture.
    explicit ChainNode(const std::vector<std::string>& options = {}, int height = -1) : dir(options)
    {
        // Targets keep their chain node for the process's life; some never destroy it.
        dir.RemoveAtExit();
        StartSignatures();
        const CChainParams& params = Params();
        InstallMempoolHooks();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        {
            LOCK(cs_main);
            Check(LoadBlockIndex(params));
        }
        Check(InitBlockIndex(params));
        blocks = chainfixture::ParseBlockFile(chainfixture::ReadFileBytes(FixturePath("blk00000.dat")),
                                              params.MessageStart());
        if (height < 0) height = static_cast<int>(blocks.size()) - 1;
        for (int h = 1; h <= height; ++h) Check(ProcessNewBlock(params, &blocks[h], true, nullptr, nullptr));
        key = chainfixture::ReadFixtureKey(FixturePath("coinbase_key.txt"));
        LOCK(cs_main);
        Check(chainActive.Height() == height);
        SetMockTime(chainActive.Tip()->GetBlockTime() + 60);
        ResetInitialBlockDownloadLatch();
    }
    ChainNode(const ChainNode&) = delete;
    ChainNode& operator=(const ChainNode&) = delete;

    DataDir dir;
    // The whole fixture, element h at height h.
    std::vector<CBlock> blocks;
    // The key every fixture coinbase pays.
    chainfixture::FixtureKey key;
};

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_CHAIN_NODE_H
