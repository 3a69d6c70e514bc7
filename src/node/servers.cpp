#include "node/servers.h"

#include "chain/chain_warnings.h"
#include "node/core_layer_hooks.h"
#include "node/option_defaults.h"
#include "node/rpc_server_hooks.h"
#include "rpc/protocol.h"
#include "util/arguments.h"
#include "util/log.h"

#include <univalue.h>

#include <string>

bool AppInitServers()
{
    const std::shared_ptr<CRPCServerHooks> servers = RPCServers();
    servers->ConnectSignals(OnRPCStopped, OnRPCPreCommand);
    if (!servers->InitHTTPServer()) return false;
    if (!servers->StartRPC()) return false;
    if (!servers->StartHTTPRPC()) return false;
    if (GetArgBool("-rest", false) && !servers->StartREST()) return false;
    return servers->StartHTTPServer();
}

void OnRPCStopped()
{
    CoreLayer()->NotifyTipWaiters();
    LogPrint("rpc", "RPC stopped.\n");
}

void OnRPCPreCommand(bool fCommandOkInSafeMode)
{
    const std::string strWarning = GetWarnings("rpc");
    if (!strWarning.empty() && !GetArgBool("-disablesafemode", DEFAULT_DISABLE_SAFEMODE) && !fCommandOkInSafeMode) {
        throw JSONRPCError(RPC_FORBIDDEN_BY_SAFE_MODE, "Safe mode: " + strWarning);
    }
}
