// A chain state for the benchmarks that run the node's validation code: the regtest network, a
// data directory of its own with the command line given, in-memory block-tree and coins
// databases under pcoinsTip, and a synthetic active chain of 201 headers (no blocks behind them).
// Everything is torn down again when it goes.
#ifndef ZORVANE_BENCH_IN_MEMORY_CHAIN_STATE_H
#define ZORVANE_BENCH_IN_MEMORY_CHAIN_STATE_H

#include "bench_data_dir.h"
#include "chain/block_map.h"
#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "util/base_chain_params.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InMemoryChainState
{
public:
    explicit InMemoryChainState(const std::vector<std::string>& options = {}) : dataDir(options)
    {
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, true);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        LOCK(cs_main);
        CBlockIndex* pprev = nullptr;
        for (uint32_t h = 0; h <= 200; h++) {
            CBlockHeader header;
            header.nTime = 1500000000 + 150 * h;
            header.nBits = 0x207fffff;
            header.nNonce = h;
            if (pprev) header.hashPrevBlock = pprev->GetBlockHash();
            CBlockIndex* pindex = EmplaceBlockIndex(mapBlockIndex, header);
            pindex->pprev = pprev;
            pindex->nHeight = static_cast<int>(h);
            pindex->nStatus = BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA;
            pindex->BuildSkip();
            pprev = pindex;
        }
        chainActive.SetTip(pprev);
        pcoinsTip->SetBestBlock(pprev->GetBlockHash());
    }
    ~InMemoryChainState()
    {
        mempool.Clear();
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
            mapBlockIndex.clear();
        }
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        SelectParams(CBaseChainParams::MAIN);
    }
    InMemoryChainState(const InMemoryChainState&) = delete;
    InMemoryChainState& operator=(const InMemoryChainState&) = delete;

private:
    BenchDataDir dataDir;
};

#endif // ZORVANE_BENCH_IN_MEMORY_CHAIN_STATE_H
