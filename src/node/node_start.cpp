#include "node/node_start.h"

#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chainparams/chainparams.h"
#include "mining/miner.h"
#include "net/local_address.h"
#include "net/local_address_hook.h"
#include "net/port_mapping.h"
#include "net/torcontrol.h"
#include "node/init_context.h"
#include "node/init_reporting.h"
#include "node/option_checks.h"
#include "node/option_defaults.h"
#include "node/wallet_hooks.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/random.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The most outbound and feeler connections the node keeps.
constexpr int MAX_OUTBOUND_CONNECTIONS = 8;
constexpr int MAX_FEELER_CONNECTIONS = 1;
// Seconds between two checks of the free space while the node runs.
constexpr int64_t DISK_SPACE_CHECK_INTERVAL = 60;
// Seconds between two looks for log quota windows that have ended.
constexpr int64_t LOG_QUOTA_CHECK_INTERVAL = 60;

// The scheduler's check: stops the node (AbortNode) when the volume runs short; nothing once a
// shutdown is under way, or when the free space cannot be read.
void CheckDiskSpaceWhileRunning()
{
    if (ShutdownRequested()) return;
    try {
        CheckDiskSpace();
    } catch (const std::runtime_error& e) {
        LogPrintf("CheckDiskSpaceWhileRunning: %s\n", e.what());
    }
}

unsigned int KilobytesToBytes(int64_t nKB)
{
    const int64_t nMaxKB = std::numeric_limits<unsigned int>::max() / 1000;
    return static_cast<unsigned int>(std::clamp<int64_t>(nKB, 0, nMaxKB) * 1000);
}

void LogNodeSizes(const AppInitContext& context)
{
    {
        LOCK(cs_main);
        LogPrintf("mapBlockIndex.size() = %u\n", mapBlockIndex.size());
        LogPrintf("chainActive.Height() = %d\n", chainActive.Height());
    }
    if (context.fDisableWallet) {
        LogPrintf("wallet is NULL\n");
    } else {
        WalletLayer()->LogWalletSizes();
    }
}

int ActiveHeight()
{
    LOCK(cs_main);
    return chainActive.Height();
}

} // namespace

CConnmanOptions MakeConnmanOptions(uint64_t nLocalServices, int nMaxConnections, int nBestHeight,
                                   int64_t nMaxSendBufferKB, int64_t nMaxReceiveBufferKB)
{
    CConnmanOptions options;
    options.nLocalServices = nLocalServices;
    options.nRelevantServices = NODE_NETWORK;
    options.nMaxConnections = nMaxConnections;
    options.nMaxOutbound = std::min(MAX_OUTBOUND_CONNECTIONS, nMaxConnections);
    options.nMaxFeeler = MAX_FEELER_CONNECTIONS;
    options.nBestHeight = nBestHeight;
    options.uiInterface = &uiInterface;
    options.nSendBufferSize = KilobytesToBytes(nMaxSendBufferKB);
    options.nReceiveFloodSize = KilobytesToBytes(nMaxReceiveBufferKB);
    return options;
}

bool AppInitNodeStart(AppInitContext& context)
{
    if (!CheckDiskSpace()) return false;
    // Writes other than blocks (the wallet, the databases, the log) fill the volume too; the
    // node stops in order while it still can.
    context.scheduler.ScheduleEvery(CheckDiskSpaceWhileRunning, DISK_SPACE_CHECK_INTERVAL);
    // A site's suppressed lines are counted when its window ends, even if nothing else is logged.
    context.scheduler.ScheduleEvery(ExpireLogQuota, LOG_QUOTA_CHECK_INTERVAL);
    const std::string strErrors = context.strErrors.str();
    if (!strErrors.empty()) return InitError(strErrors);

    RandAddSeedPerfmon();
    LogNodeSizes(context);

    if (GetArgBool("-listenonion", DEFAULT_LISTEN_ONION)) {
        SetLocalAddressTable(&GetProcessLocalAddressTable());
        StartTorControl();
    }
    Discover();
    SetPortMapping(GetArgBool("-upnp", DEFAULT_UPNP));

    const CConnmanOptions options =
        MakeConnmanOptions(context.nLocalServices, context.nMaxConnections, ActiveHeight(),
                           GetArgInt64("-maxsendbuffer", DEFAULT_MAXSENDBUFFER),
                           GetArgInt64("-maxreceivebuffer", DEFAULT_MAXRECEIVEBUFFER));
    if (!g_connman->Start(context.scheduler, options)) {
        return InitError(TranslateText("Unable to start the connection manager."));
    }

    RunMinerThreads(GetArgBool("-gen", DEFAULT_GENERATE), GetArgIntClamped("-genproclimit", DEFAULT_GENERATE_THREADS),
                    *context.chainparams, g_connman.get());
    return true;
}
