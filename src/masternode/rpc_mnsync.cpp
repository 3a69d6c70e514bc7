/*
 * Answers the "mnsync" command from the shared syncTracker: "status" reads it, while "next" and
 * "reset" move it on, handing it the connection manager. A mode outside these three yields the
 * plain text "failure". The handler becomes reachable once BindMnsyncRPCCommand has registered it,
 * which happens at most once per process.
 */
#include "masternode/rpc_masternode_commands.h"

#include "masternode/masternode_sync.h"
#include "net/connman.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"

#include <mutex>
#include <stdexcept>
#include <string>

UniValue mnsync(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error("mnsync [status|next|reset]\n"
                                 "Returns the sync status, updates to the next step or resets it entirely.\n"
                                 "\nExamples:\n" +
                                 HelpExampleCli("mnsync", "status") + HelpExampleRpc("mnsync", "\"status\""));
    }
    const std::string strMode = params[0].get_str();
    if (strMode == "status") {
        // Read once, so the id, the name and all five flags describe the same stage even if the
        // tracker moves meanwhile.
        const int nStage = syncTracker.GetStage();
        UniValue ret(UniValue::VOBJ);
        ret.pushKV("AssetID", nStage);
        ret.pushKV("AssetName", CMasternodeSync::GetStageName(nStage));
        ret.pushKV("AssetStartTime", syncTracker.GetAssetStartTime());
        ret.pushKV("Attempt", syncTracker.GetAttempt());
        // The thresholds are cumulative: stage 3 sets the first two flags only, 999 sets all but
        // IsFailed, and -1 sets IsFailed alone.
        ret.pushKV("IsBlockchainSynced", nStage > 1);
        ret.pushKV("IsMasternodeListSynced", nStage > 2);
        ret.pushKV("IsWinnersListSynced", nStage > 3);
        ret.pushKV("IsSynced", nStage == 999);
        ret.pushKV("IsFailed", nStage == -1);
        return ret;
    }
    if (strMode == "next") {
        syncTracker.SwitchToNextAsset(g_connman.get()); // throws from FAILED: answered as -1
        return "sync updated to " + syncTracker.GetStageName();
    }
    if (strMode == "reset") {
        // Must precede the switch, which then leaves from the reset state and not from the stage
        // reached before.
        syncTracker.Reset();
        syncTracker.SwitchToNextAsset(g_connman.get());
        return "success";
    }
    return "failure";
}

void BindMnsyncRPCCommand()
{
    static std::once_flag once;
    std::call_once(once, [] { BindRPCHandler("mnsync", &mnsync); });
}
