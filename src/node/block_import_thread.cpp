#include "node/block_import_thread.h"

#include "chain/abort_node.h"
#include "chain/block_files.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_block_pos.h"
#include "chain/flush_state.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "validation/block_import.h"
#include "validation/chain_activation.h"
#include "validation/genesis_setup.h"

#include <boost/filesystem/operations.hpp>

#include <cassert>
#include <cstdio>
#include <mutex>

namespace {

// Guards fImportDone and vAfterImport together: testing the flag and queueing are one step, so a
// callback cannot slip in just after the queue was emptied.
std::mutex csImportDone;
bool fImportDone = false;
std::vector<std::function<void()>> vAfterImport;

// fImporting for the life of the object.
class ImportingScope
{
public:
    ImportingScope()
    {
        assert(!fImporting);
        fImporting = true;
    }
    // Runs on early returns and when an interruption unwinds the thread, so the flag cannot stay
    // set after an import that was cut short.
    ~ImportingScope() { fImporting = false; }
    ImportingScope(const ImportingScope&) = delete;
    ImportingScope& operator=(const ImportingScope&) = delete;
};

// Puts the blocks the import stored and their index entries on the disk, the block files first,
// before anything relies on them outlasting a power cut; the chain state follows at its own flush.
// False when that failed: AbortNode stopped the node and told the user.
bool FlushImportedBlocks()
{
    CValidationState state;
    return SyncBlocksAndIndex(state);
}

// False when a block file could not be opened or what was read could not be put on the disk: the
// node is stopping and the re-index stays due.
bool ReindexBlockFiles(const CChainParams& chainparams)
{
    for (int nFile = 0;; nFile++) {
        CDiskBlockPos pos(nFile, 0);
        const boost::filesystem::path path = GetBlockPosFilename(pos, "blk");
        if (!boost::filesystem::exists(path)) break;
        FILE* file = OpenBlockFile(pos, true);
        if (file == nullptr) {
            return AbortNode(FormatToString("Reindexing stopped: cannot open %s", path.string()),
                             TranslateFormat("Cannot open block file %s for reindexing. Reindexing resumes at the "
                                             "next start.",
                                             path.string()));
        }
        LogPrintf("Reindexing block file blk%05u.dat...\n", static_cast<unsigned int>(nFile));
        LoadExternalBlockFile(chainparams, file, &pos);
    }
    // The record that a reindex is due goes only once the entries it found are on the disk.
    if (!FlushImportedBlocks()) return false;
    if (!pblocktree->WriteReindexing(false)) return AbortNode("Failed to write to block index database");
    fReindex = false;
    LogPrintf("Reindexing finished\n");
    // A re-index that found no block at all starts the chain anew, unless that would overwrite
    // what the files hold.
    if (!InitBlockIndex(chainparams)) return AbortNode("Reindexing found no block to start the chain on");
    return true;
}

// True when the file was read.
bool ImportBootstrapFile(const CChainParams& chainparams)
{
    const boost::filesystem::path path = GetDataDirectory() / "bootstrap.dat";
    if (!boost::filesystem::exists(path)) return false;
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) {
        LogPrintf("Warning: Could not open bootstrap file %s\n", path.string());
        return false;
    }
    LogPrintf("Importing bootstrap.dat...\n");
    LoadExternalBlockFile(chainparams, file);
    // Only a finished import gets here: one cut short by shutdown is imported again next time, and
    // so is one whose blocks a power cut could still take.
    if (!FlushImportedBlocks()) return true;
    if (!RenameFileOver(path, GetDataDirectory() / "bootstrap.dat.old")) {
        LogPrintf("Could not rename %s; it is imported again at the next start\n", path.string());
    }
    return true;
}

// True when the file was read.
bool ImportBlockFile(const CChainParams& chainparams, const boost::filesystem::path& path)
{
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) {
        LogPrintf("Warning: Could not open blocks file %s\n", path.string());
        return false;
    }
    LogPrintf("Importing blocks file %s...\n", path.string());
    LoadExternalBlockFile(chainparams, file);
    return true;
}

const CBlockIndex* ActiveTip()
{
    LOCK(cs_main);
    return chainActive.Tip();
}

// The import's whole work while fImporting is set; false when a re-index could not be done (the
// node is stopping).
bool ImportAndConnect(const CChainParams& chainparams, const std::vector<boost::filesystem::path>& vImportFiles)
{
    ImportingScope importing;
    BeginBlockImport();

    bool fImported = fReindex;
    if (fReindex && !ReindexBlockFiles(chainparams)) return false;
    fImported |= ImportBootstrapFile(chainparams);
    for (const boost::filesystem::path& path : vImportFiles) fImported |= ImportBlockFile(chainparams, path);

    const CBlockIndex* pindexBefore = ActiveTip();
    CValidationState state;
    if (!ActivateBestChain(state, chainparams)) {
        LogPrintf("Failed to connect best block\n");
        StartFailureShutdown();
    } else if (fImported || ActiveTip() != pindexBefore) {
        // Done means stored: a chain built from the block files (a reindex, an import, a chain state
        // built anew) is on the disk, block files first, then the index and the chain state, before
        // the node counts the import as over. A failure stopped the node through AbortNode.
        CValidationState flushState;
        (void)FlushStateToDisk(flushState, FLUSH_STATE_ALWAYS);
    }
    FinishBlockImport();
    return true;
}

} // namespace

void ThreadImport(std::vector<boost::filesystem::path> vImportFiles)
{
    if (!ImportAndConnect(Params(), vImportFiles)) return;
    // Written once the calls that wait for the import answer again, for whoever watches the log.
    LogPrintf("Block import done\n");
    if (GetArgBool("-stopafterblockimport", false)) {
        LogPrintf("Stopping after block import\n");
        StartShutdown();
    }
}

void RunAfterBlockImport(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(csImportDone);
        if (!fImportDone) {
            vAfterImport.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void BeginBlockImport()
{
    std::lock_guard<std::mutex> lock(csImportDone);
    fImportDone = false;
}

void FinishBlockImport()
{
    // The queue is moved here under the lock and run after its release, so a callback may call
    // RunAfterBlockImport without deadlock; as the flag is already set, that nested call runs at
    // once, ahead of the callbacks still left in this list.
    std::vector<std::function<void()>> vWaiting;
    {
        std::lock_guard<std::mutex> lock(csImportDone);
        fImportDone = true;
        vWaiting.swap(vAfterImport);
    }
    for (const auto& fn : vWaiting) fn();
}
