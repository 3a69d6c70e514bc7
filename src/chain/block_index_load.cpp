#include "chain/block_index_load.h"

#include "chain/block_files.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/checkpoints.h"
#include "chain/dbwrapper.h"
#include "chain/flush_state.h"
#include "chain/lock_refused_blocks.h"
#include "chain/lost_block_data.h"
#include "chain/mempool_access.h"
#include "chain/pow.h"
#include "chain/tip_candidates.h"
#include "chainparams/chainparams.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/time.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

CBlockIndex* InsertBlockIndex(const uint256& hash)
{
    if (hash.IsNull()) return nullptr;
    return EmplaceBlockIndex(mapBlockIndex, hash);
}

bool LoadBlockIndex(const CChainParams& chainparams)
{
    if (fReindex) return true;
    return LoadBlockIndexDB(chainparams);
}

namespace {

const char* EnabledText(bool fOn) { return fOn ? "enabled" : "disabled"; }

// Whether every entry stands one above its parent (an entry without parent at height 0): what the
// derived fields and the skip pointers rely on. A stored entry that breaks it is logged.
bool HeightsFollowParents()
{
    for (const auto& item : mapBlockIndex) {
        const CBlockIndex* pindex = item.second.get();
        const int nExpected = pindex->pprev == nullptr ? 0 : pindex->pprev->nHeight + 1;
        if (pindex->nHeight != nExpected) {
            return error("%s: block index entry %s at height %d does not follow its parent", "LoadBlockIndexDB",
                         item.first.ToString(), pindex->nHeight);
        }
    }
    return true;
}

// Step 2 of loading: every entry's derived fields, parents before children. Requires cs_main.
void LinkLoadedEntries(const Consensus::Params& consensusParams)
{
    std::vector<std::pair<int, CBlockIndex*>> vSortedByHeight;
    vSortedByHeight.reserve(mapBlockIndex.size());
    for (const auto& item : mapBlockIndex) vSortedByHeight.emplace_back(item.second->nHeight, item.second.get());
    std::sort(vSortedByHeight.begin(), vSortedByHeight.end());

    for (const auto& item : vSortedByHeight) {
        CBlockIndex* pindex = item.second;
        pindex->nChainWork = ComputeChainWork(*pindex, consensusParams);
        if (pindex->nTx > 0) {
            if (pindex->pprev == nullptr) {
                pindex->nChainTx = pindex->nTx;
            } else if (pindex->pprev->nChainTx != 0) {
                pindex->nChainTx = pindex->pprev->nChainTx + pindex->nTx;
            } else {
                pindex->nChainTx = 0;
                mapBlocksUnlinked.insert(std::make_pair(pindex->pprev, pindex));
            }
        }
        if (pindex->IsValid(BLOCK_VALID_TRANSACTIONS) && (pindex->nChainTx != 0 || pindex->pprev == nullptr)) {
            setBlockIndexCandidates.insert(pindex);
        }
        if ((pindex->nStatus & BLOCK_FAILED_MASK) &&
            (pindexBestInvalid == nullptr || pindex->nChainWork > pindexBestInvalid->nChainWork)) {
            pindexBestInvalid = pindex;
        }
        if (pindex->pprev) pindex->BuildSkip();
        if (pindex->IsValid(BLOCK_VALID_TREE) &&
            (pindexBestHeader == nullptr || CBlockIndexWorkComparator()(pindexBestHeader, pindex))) {
            pindexBestHeader = pindex;
        }
    }
}

// Step 3: the statistics of every file the database knows. False, logged, when the last file's
// number is negative or beyond the files with statistics (the writer stores both together), which
// would index or size the table by a stored number. Requires cs_main.
bool LoadBlockFileInfo()
{
    LOCK(cs_LastBlockFile);
    pblocktree->ReadLastBlockFile(nLastBlockFile);
    int nFilesWithInfo = 0;
    for (CBlockFileInfo info; pblocktree->ReadBlockFileInfo(nFilesWithInfo, info);) ++nFilesWithInfo;
    if (nLastBlockFile < 0 || nLastBlockFile > nFilesWithInfo) {
        const int nStored = nLastBlockFile;
        nLastBlockFile = 0;
        return error("%s: last block file %d out of range", "LoadBlockIndexDB", nStored);
    }
    vinfoBlockFile.resize(static_cast<size_t>(nLastBlockFile) + 1);
    LogPrintf("%s: last block file = %i\n", "LoadBlockIndexDB", nLastBlockFile);
    for (int nFile = 0; nFile <= nLastBlockFile; nFile++) pblocktree->ReadBlockFileInfo(nFile, vinfoBlockFile[nFile]);
    LogPrintf("%s: last block file info: %s\n", "LoadBlockIndexDB", vinfoBlockFile[nLastBlockFile].ToString());
    for (int nFile = nLastBlockFile + 1;; nFile++) {
        CBlockFileInfo info;
        if (!pblocktree->ReadBlockFileInfo(nFile, info)) break;
        vinfoBlockFile.push_back(info);
    }
    return true;
}

// Step 4: every blk file that some entry's data lies in can be opened. Requires cs_main.
bool BlockFilesPresent()
{
    LogPrintf("Checking all blk files are present...\n");
    std::set<int> setBlkDataFiles;
    for (const auto& item : mapBlockIndex) {
        if (item.second->nStatus & BLOCK_HAVE_DATA) setBlkDataFiles.insert(item.second->nFile);
    }
    for (const int nFile : setBlkDataFiles) {
        CAutoFile file(OpenBlockFile(CDiskBlockPos(nFile, 0), true), SER_DISK, CLIENT_VERSION);
        if (file.IsNull()) return false;
    }
    return true;
}

// Steps 1 to 7 of loading, everything the block-tree database holds, with the blocks above the
// chain state's best block (hashBest) read back first. False, logged, as LoadBlockIndexDB; a
// database failure throws dbwrapper_error. Requires cs_main.
bool LoadStoredIndex(const CChainParams& chainparams, const uint256& hashBest)
{
    if (!pblocktree->LoadBlockIndexGuts(InsertBlockIndex)) return false;
    boost::this_thread::interruption_point();
    if (!HeightsFollowParents()) return false;

    bool fReindexing = false;
    pblocktree->ReadReindexing(fReindexing);
    // A new chain state, or a reindex left unfinished, has every block above it: they are all read
    // when connected, and a full read here would double that.
    const CBlockIndex* pindexBest = LookupBlockIndex(mapBlockIndex, hashBest);
    if (pindexBest != nullptr && !fReindexing) {
        int nLastFile = 0;
        pblocktree->ReadLastBlockFile(nLastFile);
        ForgetLostBlockData(pindexBest->nHeight, nLastFile, chainparams.GetConsensus());
    }

    LinkLoadedEntries(chainparams.GetConsensus());
    if (!LoadBlockFileInfo()) return false;
    if (!BlockFilesPresent()) return false;

    pblocktree->ReadFlag("prunedblockfiles", fHavePruned);
    if (fHavePruned) LogPrintf("LoadBlockIndexDB(): Block files have previously been pruned\n");

    if (fReindexing) fReindex = true;

    pblocktree->ReadFlag("txindex", fTxIndex);
    LogPrintf("%s: transaction index %s\n", "LoadBlockIndexDB", EnabledText(fTxIndex));
    pblocktree->ReadFlag("addressindex", fAddressIndex);
    LogPrintf("%s: address index %s\n", "LoadBlockIndexDB", EnabledText(fAddressIndex));
    pblocktree->ReadFlag("timestampindex", fTimestampIndex);
    LogPrintf("%s: timestamp index %s\n", "LoadBlockIndexDB", EnabledText(fTimestampIndex));
    pblocktree->ReadFlag("spentindex", fSpentIndex);
    LogPrintf("%s: spent index %s\n", "LoadBlockIndexDB", EnabledText(fSpentIndex));
    return true;
}

} // namespace

bool LoadBlockIndexDB(const CChainParams& chainparams)
{
    // Read before the index: a database failure past this point is the index's own.
    const uint256 hashBest = pcoinsTip->GetBestBlock();
    try {
        if (!LoadStoredIndex(chainparams, hashBest)) return false;
    } catch (const dbwrapper_error& e) {
        throw block_index_damaged(e.what());
    }

    if (ChainStateBestBlockUnknown()) {
        return error("%s: the chain state's best block %s is not in the block index", "LoadBlockIndexDB",
                     hashBest.ToString());
    }
    CBlockIndex* pindexTip = LookupBlockIndex(mapBlockIndex, hashBest);
    if (pindexTip == nullptr) return true;
    // A tip that no candidate reaches would leave the candidate set empty: the chain state then
    // stands on a block the index does not hold as connectable, which a reindex repairs.
    if (setBlockIndexCandidates.empty() ||
        setBlockIndexCandidates.value_comp()(*setBlockIndexCandidates.rbegin(), pindexTip)) {
        return error("%s: the chain state's best block %s is not a valid tip of the block index", "LoadBlockIndexDB",
                     pindexTip->GetBlockHash().ToString());
    }
    chainActive.SetTip(pindexTip);
    PruneBlockIndexCandidates();
    LogPrintf("%s: hashBestChain=%s height=%d date=%s progress=%f\n", "LoadBlockIndexDB",
              pindexTip->GetBlockHash().ToString(), chainActive.Height(),
              FormatDateTime("%Y-%m-%d %H:%M:%S", pindexTip->GetBlockTime()),
              GuessVerificationProgress(chainparams.Checkpoints(), pindexTip));
    return true;
}

bool ChainStateBestBlockUnknown()
{
    const uint256 hashBest = pcoinsTip->GetBestBlock();
    return !hashBest.IsNull() && LookupBlockIndex(mapBlockIndex, hashBest) == nullptr;
}

void UnloadBlockIndex()
{
    LOCK(cs_main);
    setBlockIndexCandidates.clear();
    ClearLockHolds();
    chainActive.SetTip(nullptr);
    pindexBestInvalid = nullptr;
    pindexBestHeader = nullptr;
    // They point into the index as well.
    pindexBestForkTip = nullptr;
    pindexBestForkBase = nullptr;
    ClearMempool();
    mapBlocksUnlinked.clear();
    {
        LOCK(cs_LastBlockFile);
        vinfoBlockFile.clear();
        nLastBlockFile = 0;
        setDirtyFileInfo.clear();
    }
    ForgetCheckedBlockFiles();
    {
        LOCK(cs_nBlockSequenceId);
        nBlockSequenceId = 1;
    }
    setDirtyBlockIndex.clear();
    versionbitscache.Clear();
    for (ThresholdConditionCache& cache : warningcache) cache.clear();
    mapBlockIndex.clear();
    fHavePruned = false;
    ResetFlushState();
}
