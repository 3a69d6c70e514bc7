#include "node/init.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/flush_state.h"
#include "chain/script_check_threads.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "mining/lighthouse_notify.h"
#include "node/block_database.h"
#include "node/block_import_thread.h"
#include "node/block_notify.h"
#include "node/core_layer_hooks.h"
#include "net/connman.h"
#include "net/peer_address.h"
#include "node/datadir_lock.h"
#include "node/init_context.h"
#include "node/init_reporting.h"
#include "node/masternode_setup.h"
#include "node/masternode_startup_hooks.h"
#include "node/network_setup.h"
#include "node/node_globals.h"
#include "node/node_start.h"
#include "node/option_checks.h"
#include "node/servers.h"
#include "node/signal_handlers.h"
#include "node/wallet_hooks.h"
#include "p2p/alert_sender.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process.h"
#include "util/process_settings.h"
#include "util/random.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "wallet/db_version.h"
#include "wallet/wallet_settings.h"

#include <boost/filesystem/path.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// How long a second instance waits for the data directory's lock.
constexpr int DATADIR_LOCK_TIMEOUT_SECONDS = 10;

// Step 1: process set-up. (Data-execution prevention is the platform's default here.)
bool SetUpProcess()
{
    InstallSignalHandlers();
    if (!InitSocketLibrary()) return InitError("Initializing networking failed");
    return true;
}

// Step 3: the key contexts and the self tests.
bool RunSanityChecks()
{
    SeedInsecureRandom(false);
    ECC_Start();
    globalVerifyHandle = std::make_unique<ECCVerifyHandle>();
    if (!InitSanityCheck()) {
        return InitError(TranslateText("Initialization sanity check failed. Zorvane Core is shutting down."));
    }
    return true;
}

bool LockDataDir(const AppInitContext& context)
{
    // Its lock file cannot be written either: not another instance's doing.
    if (IsDataDirReadOnly()) {
        return InitError(TranslateFormat("Cannot write to data directory %s: it is read-only.", context.strDataDir));
    }
    const char* const strLockError =
        "Cannot obtain a lock on data directory %s. Zorvane Core is probably already running.";
    try {
        if (!LockDataDirectory(GetDataDirectory(), boost::posix_time::seconds(DATADIR_LOCK_TIMEOUT_SECONDS))) {
            return InitError(TranslateFormat(strLockError, context.strDataDir));
        }
    } catch (const boost::interprocess::interprocess_exception& e) {
        return InitError(FormatToString(TranslateText(strLockError) + " %s.", context.strDataDir, e.what()));
    }
    return true;
}

void OpenLog(const AppInitContext& context)
{
    if (GetArgBool("-shrinkdebugfile", !fDebug)) TrimDebugLogFile();
    if (fPrintToDebugLog) OpenDebugLogFile();

    LogPrintf("Using BerkeleyDB version %s\n", WalletDatabaseVersion());
    if (!fLogTimestamps) LogPrintf("Startup time: %s\n", FormatDateTime("%Y-%m-%d %H:%M:%S", GetTime()));
    LogPrintf("Default data directory %s\n", GetDefaultDataDirectory().string());
    LogPrintf("Using data directory %s\n", context.strDataDir);
    LogPrintf("Using config file %s\n", GetConfigFilePath().string());
    LogPrintf("Using at most %i connections (%i file descriptors available)\n", context.nMaxConnections, context.nFD);
}

// Step 4: the data directory with its lock and log, the worker threads and the servers.
bool StartDataDirAndThreads(AppInitContext& context)
{
    context.strDataDir = GetDataDirectory().string();
    if (!IsWalletFileInDataDir(context.strWalletFile)) {
        return InitError(
            TranslateFormat("Wallet %s resides outside data directory %s", context.strWalletFile, context.strDataDir));
    }
    if (!LockDataDir(context)) return false;
    OpenLog(context);
    // Before anything is written (the RPC cookie first): a full volume is named, not the write
    // that failed on it.
    if (IsDiskSpaceLow()) return InitError(TranslateText("Error: Disk space is low!"));

    LogPrintf("Using %u threads for script verification\n", nScriptCheckThreads);
    for (int i = 0; i < nScriptCheckThreads - 1; i++) context.threadGroup.create_thread(&ThreadScriptCheck);

    if (IsArgSet("-sporkkey") && !MasternodeLayer()->SetSporkPrivKey(GetArgString("-sporkkey", ""))) {
        return InitError(TranslateText("Unable to sign spork message, wrong key?"));
    }

    CScheduler& scheduler = context.scheduler;
    context.threadGroup.create_thread(
        [&scheduler] { RunTracedThread("scheduler", [&scheduler] { scheduler.ServiceQueue(); }); });
    // The upgrade notices' warnings at tip changes wait for this thread instead of stalling cs_main.
    SetLighthouseScheduler(&scheduler);

    AppInitRPCCommands();
    // Commands are served from here on, by the graphical console too, with or without -server;
    // the first shutdown stage clears this again.
    StartRPC();
    if (fServer) {
        uiInterface.InitMessage.connect(SetRPCWarmupStatus);
        // The peers and the node's own files keep their descriptors; RPC clients get the rest.
        if (!AppInitServers(context.nMaxConnections + MIN_CORE_FILEDESCRIPTORS)) {
            return InitError(TranslateText("Unable to start HTTP server. See debug log for details."));
        }
    }
    return true;
}

// Step 5: the wallet file, before anything is loaded from it.
bool VerifyWallet(const AppInitContext& context)
{
    if (context.fDisableWallet) return true;
    nWalletBackups = static_cast<int>(
        std::clamp<int64_t>(GetArgInt64("-createwalletbackups", DEFAULT_WALLET_BACKUPS), 0, MAX_WALLET_BACKUPS));

    const std::shared_ptr<CWalletHooks> wallet = WalletLayer();
    std::string strWarning;
    std::string strError;
    if (!wallet->AutoBackupWallet(context.strWalletFile, strWarning, strError)) {
        if (!strWarning.empty()) InitWarning(strWarning);
        if (!strError.empty()) return InitError(strError);
    }

    LogPrintf("Using wallet %s\n", context.strWalletFile);
    uiInterface.InitMessage(TranslateText("Verifying wallet..."));
    strWarning.clear();
    if (!wallet->VerifyWalletFile(context.strWalletFile, strWarning, strError)) {
        return strError.empty() ? false : InitError(strError);
    }
    if (!strWarning.empty()) InitWarning(strWarning);
    if (!strError.empty()) return InitError(strError);

    wallet->InitKeePass();
    return true;
}

// Step 8: the wallet.
bool LoadWallet(AppInitContext& context)
{
    if (context.fDisableWallet) {
        LogPrintf("Wallet disabled!\n");
        return true;
    }
    return WalletLayer()->LoadWallet(context.strWalletFile, context.strErrors);
}

// Step 9: a pruned node serves no old blocks, and trims its files before anything else is added.
void PruneBlockStore(AppInitContext& context)
{
    if (!fPruneMode) return;
    LogPrintf("Unsetting NODE_NETWORK on prune mode\n");
    context.nLocalServices &= ~NODE_NETWORK;
    if (!fReindex) {
        uiInterface.InitMessage(TranslateText("Pruning blockstore..."));
        PruneAndFlush();
    }
}

bool HasTip()
{
    LOCK(cs_main);
    return chainActive.Tip() != nullptr;
}

// Step 10: the import thread. The masternode layer and the connection manager start with a tip, so
// a re-index is waited for until it has put the genesis block on the chain.
void StartBlockImport(AppInitContext& context)
{
    if (IsArgSet("-blocknotify")) uiInterface.NotifyBlockTip.connect(BlockNotifyCallback);
    std::vector<boost::filesystem::path> vImportFiles;
    for (const std::string& strFile : GetArgValues("-loadblock")) vImportFiles.emplace_back(strFile);
    context.threadGroup.create_thread(
        [vImportFiles] { RunTracedThread("loadblk", [&vImportFiles] { ThreadImport(vImportFiles); }); });

    if (HasTip()) return;
    LogPrintf("Waiting for genesis block to be imported...\n");
    while (!fRequestShutdown && !HasTip()) SleepMilliseconds(10);
}

// Step 13: the end of start-up.
bool FinishStartup(AppInitContext& context)
{
    SetRPCWarmupFinished();
    uiInterface.InitMessage(TranslateText("Done loading"));
    if (!context.fDisableWallet) WalletLayer()->StartWalletThreads(context.threadGroup);
    // The thread itself decides from its options whether there is anything to send.
    context.threadGroup.create_thread([] { ThreadSendAlert(*g_connman); });
    return !fRequestShutdown;
}

} // namespace

bool IsWalletFileInDataDir(const std::string& strWalletFile)
{
    const boost::filesystem::path path(strWalletFile);
    if (strWalletFile.empty() || strWalletFile == "." || strWalletFile == "..") return false;
    return path.stem().string() + path.extension().string() == strWalletFile;
}

bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    AppInitContext context(threadGroup, scheduler);
    if (!SetUpProcess()) return false;
    if (!AppInitOptionChecks(context)) return false;
    if (!RunSanityChecks()) return false;
    if (!StartDataDirAndThreads(context)) return false;
    if (!VerifyWallet(context)) return false;
    if (!AppInitNetwork(context)) return false;
    if (!AppInitBlockDatabase(*context.chainparams)) return false;
    if (!LoadWallet(context)) return false;
    PruneBlockStore(context);
    StartBlockImport(context);
    if (!AppInitMasternodeLayer(context)) return false;
    if (!AppInitNodeStart(context)) return false;
    return FinishStartup(context);
}
