/*
 * Takes a running node apart in dependency order. Threads are first told to stop, then the servers
 * go quiet, the caches and the chain state are written, and the wallet and key contexts go last.
 * The stages share global flags and pointers, many of which may be unset after a partial start-up,
 * so those are tested before use. fRestartRequested carries the news from PrepareShutdown to
 * Shutdown that the middle stage was entered.
 */
#include "node/shutdown_stages.h"

#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_prefetch.h"
#include "chain/coins_db.h"
#include "chain/flush_state.h"
#include "chain/validation_interface.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "net/node_signals.h"
#include "net/port_mapping.h"
#include "net/torcontrol.h"
#include "node/coins_error_catcher.h"
#include "node/core_layer_hooks.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_globals.h"
#include "node/rest_hooks.h"
#include "node/wallet_hooks.h"
#include "p2p/peer_logic_signals.h"
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
#include "rpc/server.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threads.h"
#include "validation/chain_activation.h"

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

#include <cstdio>

namespace {

void WriteFeeEstimates()
{
    // While the flag is unset the file on disk is left alone. It is cleared below even after a
    // failed write, so a repeated call does not try again.
    if (!fFeeEstimatesInitialized) return;
    const boost::filesystem::path path = GetDataDirectory() / "fee_estimates.dat";
    // A write that fails (a full disk) leaves the previous file whole.
    const bool fWritten = ReplaceFileContents(path, [](FILE* file) {
        CAutoFile fileout(file, SER_DISK, CLIENT_VERSION);
        const bool fOk = mempool.WriteFeeEstimates(fileout);
        // Hands the FILE back without closing it; otherwise the destructor of fileout would close
        // a file that ReplaceFileContents still has to finish.
        fileout.release();
        return fOk;
    });
    if (!fWritten) LogPrintf("%s: Failed to write fee estimates to %s\n", "PrepareShutdown", path.string());
    fFeeEstimatesInitialized = false;
}

void ReleaseListener(std::unique_ptr<CValidationInterface>& listener)
{
    if (!listener) return;
    // Unregistering comes before the reset, or the event hub would keep a pointer to a freed
    // listener.
    UnregisterValidationInterface(listener.get());
    listener.reset();
}

} // namespace

void CloseChainState()
{
    // Under cs_main, so no remaining reader sees half the view stack.
    LOCK(cs_main);
    // The flush needs the whole stack, so it precedes the first reset. A null pcoinsTip means
    // there is nothing to flush, and the resets below accept null pointers.
    if (pcoinsTip) FlushStateToDisk();
    pcoinsTip.reset();
    pcoinsprefetch.reset();
    pcoinscatcher.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
}

void Interrupt(boost::thread_group& threadGroup)
{
    InterruptHTTPServer();
    InterruptHTTPRPC();
    InterruptRPC();
    RESTInterface()->InterruptREST();
    InterruptTorControl();
    if (g_connman) g_connman->Interrupt();
    // Boost delivers this at a thread's next interruption point, such as a wait or a sleep; a
    // thread that reaches none runs on.
    threadGroup.interrupt_all();
}

void PrepareShutdown()
{
    fRequestShutdown = true;
    // Set for an ordinary stop too: Shutdown tests this flag and would otherwise run this whole
    // stage a second time.
    fRestartRequested = true;
    LogPrintf("%s: In progress...\n", "PrepareShutdown");
    static CCriticalSection cs_Shutdown;
    // The attempt does not block. A second thread returns while the first may still be at work, so
    // a return from here does not prove that the stage is complete.
    TRY_LOCK(cs_Shutdown, lockShutdown);
    if (!lockShutdown.OwnsLock()) return;

    RenameCurrentThread("zorvane-shutoff");
    // Block-template callers poll this counter; a change makes them give up waiting.
    mempool.BumpTransactionsUpdated(1);

    StopHTTPRPC();
    RESTInterface()->StopREST();
    StopRPC();
    StopHTTPServer();

    const std::shared_ptr<CWalletHooks> wallet = WalletLayer();
    // With false the wallet's database environment stays open, because the wallet is still a
    // registered listener while the chain state is flushed below. The call with true closes it
    // afterwards.
    wallet->FlushWallet(false);
    CoreLayer()->StopMinerThreads();
    SetPortMapping(false);

    ReleaseListener(peerLogic);
    SetTipReleasedHook(nullptr);
    g_connman.reset();

    // Caches that were not loaded are not dumped, so a start-up that ended early does not write
    // them out.
    if (fCacheFilesLoaded) MasternodeLayer()->DumpCacheFiles();
    DisconnectNodeSignals(GetNodeSignals());
    WriteFeeEstimates();
    CloseChainState();

    wallet->FlushWallet(true);
    ReleaseListener(nxNotifier);
    // Drops the listeners that remain, a loaded wallet among them, before Shutdown deletes the
    // wallet object.
    UnregisterAllValidationInterfaces();
}

void Shutdown()
{
    if (!fRestartRequested) PrepareShutdown();
    StopTorControl();
    WalletLayer()->DeleteWallet();
    globalVerifyHandle.reset();
    ECC_Stop();
    // A failure met while the node stopped (a write of the wallet's files) is reported before the
    // process ends.
    WaitForFailureReports();
    // What the log quota held back is told before the last line.
    FlushLogQuota();
    LogPrintf("%s: done\n", "Shutdown");
}
