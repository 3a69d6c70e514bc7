/*
 * Fills the RPC command table, brings up the HTTP side and answers two signals of the RPC server.
 * The handlers keep no state of their own: options and warnings are read afresh at each call.
 */
#include "node/servers.h"

#include "chain/chain_warnings.h"
#include "node/option_defaults.h"
#include "node/rest_hooks.h"
#include "node/wallet_hooks.h"
#include "rpc/address_index.h"
#include "rpc/ban_list.h"
#include "rpc/blockchain.h"
#include "rpc/http_rpc.h"
#include "rpc/http_server.h"
#include "rpc/lighthouse_commands.h"
#include "rpc/mining.h"
#include "rpc/misc.h"
#include "rpc/mocktime_command.h"
#include "rpc/net.h"
#include "rpc/protocol.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "util/log.h"
#include "validation/tip_change.h"

#include <univalue.h>

#include <string>

void AppInitRPCCommands()
{
    RPCServer::OnStopped(&OnRPCStopped);
    RPCServer::OnPreCommand(&OnRPCPreCommand);
    RegisterBlockchainRPCCommands();
    RegisterMiningRPCCommands();
    RegisterMockTimeRPCCommand();
    RegisterNetRPCCommands();
    RegisterBanListRPCCommands();
    RegisterMiscRPCCommands();
    RegisterAddressIndexRPCCommands();
    RegisterRawTransactionRPCCommands();
    RegisterLighthouseRPCCommands();
    WalletLayer()->RegisterRPCCommands();
}

// A failure returns at once and undoes nothing, so whatever an earlier step started is still there
// for the shutdown stages to stop.
bool AppInitServers(int nReservedDescriptors)
{
    if (!InitHTTPServer(nReservedDescriptors)) return false;
    if (!StartHTTPRPC()) return false;
    // Without -rest the test ends before StartREST, which counts as success.
    if (GetArgBool("-rest", false) && !RESTInterface()->StartREST()) return false;
    return StartHTTPServer();
}

void OnRPCStopped()
{
    // Without this a waiting caller could sleep on, since no new tip need arrive during a
    // shutdown.
    tipChangeCondition.notify_all();
    LogPrint("rpc", "RPC stopped.\n");
}

void OnRPCPreCommand(const CRPCCommand& command)
{
    // A command allowed in safe mode never needs the warnings (nor the locks they take).
    if (command.okSafeMode || GetArgBool("-disablesafemode", DEFAULT_DISABLE_SAFEMODE)) return;
    // An empty text lets the command run; the text "X" refuses it with "Safe mode: X".
    const std::string strWarning = GetWarnings("rpc");
    if (!strWarning.empty()) throw JSONRPCError(RPC_FORBIDDEN_BY_SAFE_MODE, "Safe mode: " + strWarning);
}
