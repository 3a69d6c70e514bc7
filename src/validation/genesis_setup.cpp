#include "validation/genesis_setup.h"

#include "chain/block_files.h"
#include "chain/block_index_add.h"
#include "chain/block_map.h"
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

// Sets an index flag from its option and stores it; false when it cannot be stored.
bool SetIndexFlag(bool& fFlag, const char* pszOption, const char* pszName, bool fDefault)
{
    fFlag = GetArgBool(pszOption, fDefault);
    return pblocktree->WriteFlag(pszName, fFlag);
}

// The genesis block with its record header, as a block file stores it.
unsigned int GenesisRecordSize(const CChainParams& chainparams)
{
    return static_cast<unsigned int>(GetSerializeSize(chainparams.GenesisBlock(), SER_DISK, CLIENT_VERSION)) + 8;
}

} // namespace

bool GenesisWouldOverwriteStoredData(const CChainParams& chainparams)
{
    LOCK(cs_main);
    if (chainActive.Genesis() != nullptr || fReindex) return false;
    const CBlockIndex* pindexGenesis = LookupBlockIndex(mapBlockIndex, chainparams.GetConsensus().hashGenesisBlock);
    if (pindexGenesis != nullptr && (pindexGenesis->nStatus & BLOCK_HAVE_DATA)) return false;
    const unsigned int nRecordSize = GenesisRecordSize(chainparams);
    const CDiskBlockPos pos = NextBlockPos(nRecordSize);
    if (!BlockFileHoldsData(pos, nRecordSize)) return false;
    LogPrintf("%s: blk%05u.dat holds data at %u, where the genesis block would go: the block index does not know "
              "the stored blocks\n",
              "InitBlockIndex", static_cast<unsigned int>(pos.nFile), pos.nPos);
    return true;
}

bool InitBlockIndex(const CChainParams& chainparams)
{
    LOCK(cs_main);
    if (chainActive.Genesis() != nullptr) return true;

    if (!SetIndexFlag(fTxIndex, "-txindex", "txindex", true) ||
        !SetIndexFlag(fAddressIndex, "-addressindex", "addressindex", false) ||
        !SetIndexFlag(fTimestampIndex, "-timestampindex", "timestampindex", false) ||
        !SetIndexFlag(fSpentIndex, "-spentindex", "spentindex", false)) {
        return error("%s: cannot store the index flags", "InitBlockIndex");
    }
    LogPrintf("Initializing databases...\n");

    // The import thread comes back here once the reindex is done; the genesis block is written
    // then only when the reindex left the chain empty.
    if (fReindex) return true;
    if (GenesisWouldOverwriteStoredData(chainparams)) {
        return error("%s: the block files hold blocks the block index does not know", "InitBlockIndex");
    }

    try {
        const CBlock& block = chainparams.GenesisBlock();
        CValidationState state;
        // A chain state built anew over a kept index (-reindex-chainstate) connects the stored copy.
        const CBlockIndex* pindexStored = LookupBlockIndex(mapBlockIndex, block.GetHash());
        if (pindexStored == nullptr || !(pindexStored->nStatus & BLOCK_HAVE_DATA)) {
            CDiskBlockPos blockPos;
            if (!FindBlockPos(state, blockPos, GenesisRecordSize(chainparams), 0, block.nTime)) {
                return error("%s: FindBlockPos failed", "InitBlockIndex");
            }
            if (!WriteBlockToDisk(block, blockPos, chainparams.MessageStart())) {
                return error("%s: writing genesis block to disk failed", "InitBlockIndex");
            }
            CBlockIndex* pindex = AddToBlockIndex(block);
            if (!ReceivedBlockTransactions(block, state, pindex, blockPos)) {
                return error("%s: genesis block not accepted", "InitBlockIndex");
            }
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
