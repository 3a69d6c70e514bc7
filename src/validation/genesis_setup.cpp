#include "validation/genesis_setup.h"

#include "chain/block_files.h"
#include "chain/block_index_add.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/flush_state.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/log.h"
#include "validation/chain_activation.h"

#include <stdexcept>

namespace {

// Sets an index flag from its option and stores it.
void SetIndexFlag(bool& fFlag, const char* pszOption, const char* pszName, bool fDefault)
{
    fFlag = GetArgBool(pszOption, fDefault);
    pblocktree->WriteFlag(pszName, fFlag);
}

} // namespace

bool InitBlockIndex(const CChainParams& chainparams)
{
    LOCK(cs_main);
    if (chainActive.Genesis() != nullptr) return true;

    SetIndexFlag(fTxIndex, "-txindex", "txindex", true);
    SetIndexFlag(fAddressIndex, "-addressindex", "addressindex", false);
    SetIndexFlag(fTimestampIndex, "-timestampindex", "timestampindex", false);
    SetIndexFlag(fSpentIndex, "-spentindex", "spentindex", false);
    LogPrintf("Initializing databases...\n");

    // The import thread comes back here once the reindex is done; the genesis block is written
    // then only when the reindex left the chain empty.
    if (fReindex) return true;

    try {
        const CBlock& block = chainparams.GenesisBlock();
        CValidationState state;
        const unsigned int nBlockSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
        CDiskBlockPos blockPos;
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, 0, block.nTime)) {
            return error("%s: FindBlockPos failed", "InitBlockIndex");
        }
        if (!WriteBlockToDisk(block, blockPos, chainparams.MessageStart())) {
            return error("%s: writing genesis block to disk failed", "InitBlockIndex");
        }
        CBlockIndex* pindex = AddToBlockIndex(block);
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos)) {
            return error("%s: genesis block not accepted", "InitBlockIndex");
        }
        if (!ActivateBestChain(state, chainparams, &block)) {
            return error("%s: genesis block cannot be activated", "InitBlockIndex");
        }
        // The start-up verification reads the chain state from disk next.
        return FlushStateToDisk(state, FLUSH_STATE_ALWAYS);
    } catch (const std::runtime_error& e) {
        return error("%s: failed to initialize block database: %s", "InitBlockIndex", e.what());
    }
}
