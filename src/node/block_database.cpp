#include "node/block_database.h"

#include "chain/block_files.h"
#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/coins_prefetch.h"
#include "chain/dbwrapper.h"
#include "chain/mempool_usage.h"
#include "chain/prune.h"
#include "chain/verify_db.h"
#include "chainparams/chainparams.h"
#include "mempool/mempool_hooks.h"
#include "mempool/txmempool.h"
#include "node/cache_sizes.h"
#include "node/coins_error_catcher.h"
#include "node/legacy_block_files.h"
#include "node/node_globals.h"
#include "node/init_reporting.h"
#include "node/option_checks.h"
#include "node/option_defaults.h"
#include "node/prune_reindex_cleanup.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "validation/genesis_setup.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace {

// A tip this far ahead of the network-adjusted clock (seconds) means the clock, or the database,
// is wrong.
constexpr int64_t MAX_FUTURE_TIP_SECONDS = 2 * 60 * 60;

// Closes the database stack as it stands, writing nothing back.
void DropDatabases()
{
    pcoinsTip.reset();
    pcoinsprefetch.reset();
    pcoinscatcher.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
}

// A failure of the block-tree database while it is opened (not wiped) throws block_index_damaged.
void OpenDatabases(const CacheSizes& sizes, bool fReindexChainState)
{
    DropDatabases();
    // Opening the index makes the entries of the blocks stored since the last flush durable: their
    // bytes go first. Where they cannot, the load reads those blocks back (ForgetLostBlockData).
    if (!fReindex && !CommitNewestBlockFiles()) {
        LogPrintf("%s: the newest block files could not be committed to disk\n", "OpenDatabases");
    }
    // A reindex wipes the chain state first: the index's reindexing record must never stand beside
    // a chain state built on the index it replaces, which a start after a cut would refuse.
    if (fReindex) pcoinsdbview = std::make_unique<CCoinsViewDB>(sizes.nCoinDBCache, false, true);
    try {
        pblocktree = std::make_unique<CBlockTreeDB>(sizes.nBlockTreeDBCache, false, fReindex);
    } catch (const dbwrapper_error& e) {
        // A wipe that failed says nothing of the index it was to remove.
        if (fReindex) throw;
        throw block_index_damaged(e.what());
    }
    if (!fReindex) pcoinsdbview = std::make_unique<CCoinsViewDB>(sizes.nCoinDBCache, false, fReindexChainState);
    pcoinscatcher = std::make_unique<CCoinsViewErrorCatcher>(pcoinsdbview.get());
    pcoinsprefetch = std::make_unique<CCoinsViewPrefetch>(pcoinscatcher.get(), pcoinsdbview.get());
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsprefetch.get());
}

std::string CorruptedDatabaseText() { return TranslateText("Corrupted block database detected"); }

std::string BlockFromTheFutureText()
{
    return TranslateText("The block database contains a block which appears to be from the future. This may be "
                         "due to your computer's date and time being set incorrectly. Only rebuild the block "
                         "database if you are sure that your computer's date and time are correct");
}

bool TipIsFromTheFuture()
{
    LOCK(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    return tip != nullptr && tip->GetBlockTime() > GetNetworkAdjustedTime() + MAX_FUTURE_TIP_SECONDS;
}

// Why the loaded database cannot be used, and whether only a reindex mends that.
struct LoadCheck {
    std::string reason;  // empty when every check passed
    bool fIndexOnly = false;
};

LoadCheck IndexOnly(std::string reason) { return {std::move(reason), true}; }

// The checks after the index is loaded.
LoadCheck CheckLoadedDatabase(const CChainParams& chainparams)
{
    // Blocks the index does not know would be overwritten: as damaged as an unreadable block. A
    // chain state built anew would stand on the same blind index.
    if (GenesisWouldOverwriteStoredData(chainparams)) return IndexOnly(CorruptedDatabaseText());
    if (!InitBlockIndex(chainparams)) return {TranslateText("Error initializing block database")};
    if (fTxIndex != GetArgBool("-txindex", DEFAULT_TXINDEX)) {
        return {TranslateText("You need to rebuild the database using -reindex-chainstate to change -txindex")};
    }
    // The index keeps the pruned flag whatever becomes of the chain state.
    if (fHavePruned && !fPruneMode) {
        return IndexOnly(TranslateText("You need to rebuild the database using -reindex to go back to unpruned "
                                       "mode.  This will redownload the entire blockchain"));
    }

    uiInterface.InitMessage(TranslateText("Verifying blocks..."));
    const int nCheckBlocks = GetArgIntClamped("-checkblocks", DEFAULT_CHECKBLOCKS);
    if (fHavePruned && nCheckBlocks > static_cast<int>(MIN_BLOCKS_TO_KEEP)) {
        LogPrintf("Prune: pruned datadir may not have more than %d blocks; -checkblocks=%d may fail\n",
                  MIN_BLOCKS_TO_KEEP, nCheckBlocks);
    }
    if (TipIsFromTheFuture()) return {BlockFromTheFutureText()};
    CVerifyDB verifier;
    if (!verifier.VerifyDB(chainparams, pcoinsdbview.get(), GetArgIntClamped("-checklevel", DEFAULT_CHECKLEVEL),
                           nCheckBlocks)) {
        // A block made while the clock was ahead fails its time check once the clock is right.
        if (verifier.FoundBlockFromTheFuture()) return {BlockFromTheFutureText()};
        // A chain state built anew reads the same damaged block files through the same index.
        if (verifier.FoundDamagedBlockData()) return IndexOnly(CorruptedDatabaseText());
        return {CorruptedDatabaseText()};
    }
    return {};
}

// Asks whether to rebuild after a failed attempt that was no rebuild itself; true when the loop
// is to run again as a rebuild. What the index itself got wrong is mended by -reindex alone:
// rebuilding the chain state goes on from the same index.
bool AskToRebuild(const std::string& strLoadError, BlockDatabaseLoad outcome)
{
    const char* remedy = outcome == BlockDatabaseLoad::INDEX_DAMAGED ? "-reindex" : "-reindex or -reindex-chainstate";
    const bool fRebuild = uiInterface.AskQuestion(
        strLoadError + ".\n\n" + TranslateText("Do you want to rebuild the block database now?"),
        strLoadError + ".\nPlease restart with " + remedy + " to recover.", "",
        CClientUIInterface::MSG_ERROR | CClientUIInterface::STYLE_BUTTON_ABORT);
    if (!fRebuild) {
        LogPrintf("Aborted block database rebuild. Exiting.\n");
        return false;
    }
    fReindex = true;
    fRequestShutdown = false;
    return true;
}

void ReadFeeEstimates()
{
    const boost::filesystem::path path = GetDataDirectory() / "fee_estimates.dat";
    CAutoFile filein(std::fopen(path.string().c_str(), "rb"), SER_DISK, CLIENT_VERSION);
    // A missing or unreadable file leaves the estimator empty; it is written anew at shutdown.
    if (!filein.IsNull()) mempool.ReadFeeEstimates(filein);
    fFeeEstimatesInitialized = true;
}

} // namespace

BlockDatabaseLoad LoadBlockDatabase(const CChainParams& chainparams, const CacheSizes& sizes, bool fReindexChainState,
                                    std::string& strLoadError)
{
    strLoadError.clear();
    try {
        UnloadBlockIndex();
        OpenDatabases(sizes, fReindexChainState);

        if (fReindex) {
            // The wipe wrote the reindexing record, on the disk before any block file is read or removed.
            if (fPruneMode) CleanupBlockRevFiles();
        } else if (!pcoinsdbview->Upgrade()) {
            strLoadError = TranslateText("Error upgrading chainstate database");
            return BlockDatabaseLoad::FAILED;
        }
        if (fRequestShutdown) return BlockDatabaseLoad::FAILED;

        {
            LOCK(cs_main);
            if (!LoadBlockIndex(chainparams)) {
                strLoadError = ChainStateBestBlockUnknown() ? CorruptedDatabaseText()
                                                            : TranslateText("Error loading block database");
                return BlockDatabaseLoad::FAILED;
            }
            const uint256 hashGenesis = chainparams.GetConsensus().hashGenesisBlock;
            if (!mapBlockIndex.empty() && LookupBlockIndex(mapBlockIndex, hashGenesis) == nullptr) {
                return BlockDatabaseLoad::WRONG_NETWORK;
            }
        }
        const LoadCheck check = CheckLoadedDatabase(chainparams);
        strLoadError = check.reason;
        if (check.fIndexOnly) return BlockDatabaseLoad::INDEX_DAMAGED;
    } catch (const block_index_damaged& e) {
        LogPrintf("%s: the block index database cannot be read: %s\n", "LoadBlockDatabase", e.what());
        strLoadError = CorruptedDatabaseText();
        return BlockDatabaseLoad::INDEX_DAMAGED;
    } catch (const std::exception& e) {
        if (fDebug) LogPrintf("%s\n", e.what());
        strLoadError = TranslateText("Error opening block database");
    }
    return strLoadError.empty() ? BlockDatabaseLoad::LOADED : BlockDatabaseLoad::FAILED;
}

bool AppInitBlockDatabase(const CChainParams& chainparams)
{
    InstallMempoolHooks();
    fReindex = GetArgBool("-reindex", false);
    const bool fReindexChainState = GetArgBool("-reindex-chainstate", false);
    if (HardlinkLegacyBlockFiles(GetDataDirectory())) fReindex = true;

    const CacheSizes sizes =
        CalculateCacheSizes(GetArgInt64("-dbcache", DEFAULT_DB_CACHE), GetArgBool("-txindex", DEFAULT_TXINDEX));
    nCoinCacheUsage = static_cast<size_t>(sizes.nCoinCacheUsage);
    LogCacheSizes(sizes, GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE) * 1000000);

    bool fLoaded = false;
    while (!fLoaded && !fRequestShutdown) {
        const bool fReset = fReindex;
        std::string strLoadError;
        uiInterface.InitMessage(TranslateText("Loading block index..."));
        const BlockDatabaseLoad outcome = LoadBlockDatabase(chainparams, sizes, fReindexChainState, strLoadError);
        if (outcome == BlockDatabaseLoad::WRONG_NETWORK) {
            return InitError(TranslateText("Incorrect or no genesis block found. Wrong datadir for network?"));
        }
        fLoaded = outcome == BlockDatabaseLoad::LOADED;
        if (fLoaded || fRequestShutdown) continue;
        if (fReset || !AskToRebuild(strLoadError, outcome)) {
            // The shutdown that follows must not write what was loaded in part over what is stored
            // (the last block file number of an index read in part, say).
            {
                LOCK(cs_main);
                DropDatabases();
            }
            // Told once the lock is free: a front end may wait for it while the user reads.
            return fReset ? InitError(strLoadError) : false;
        }
    }
    if (fRequestShutdown) {
        LogPrintf("Shutdown requested. Exiting.\n");
        LOCK(cs_main);
        if (!fLoaded) DropDatabases();
        return false;
    }
    ReadFeeEstimates();
    return true;
}
