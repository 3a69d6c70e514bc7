// The commands beside the masternode ones: the mixing pool's state ("getpoolinfo"), the wallet's
// automatic mixing ("cloakpay") and the governance watchdog's report ("vigilorping").
#include "masternode/rpc_masternode_commands.h"

#include "masternode/active_masternode.h"
#include "masternode/mixing_pool_view.h"
#include "masternode/rpc_masternode_util.h"
#include "net/connman.h"
#include "rpc/help_examples.h"
#include "util/process_settings.h"
#include "util/version_number.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

namespace {

// Below this many keys since the last automatic backup the pool is called almost depleted.
constexpr int64_t KEYS_LEFT_WARNING_THRESHOLD = 100;

// cloakpay throws this text for a help request and for a wrong number of arguments alike. Keep the
// command list in step with the strings cloakpay compares, because a word listed here without a
// branch there gets the unknown-command answer.
const char* const CLOAKPAY_USAGE = "cloakpay \"command\"\n"
                                   "\n"
                                   "Arguments:\n"
                                   "1. \"command\"        (string or set of strings, required) The command to execute\n"
                                   "\n"
                                   "Available commands:\n"
                                   "  start       - Start mixing\n"
                                   "  stop        - Stop mixing\n"
                                   "  reset       - Reset mixing\n";

// Switches automatic mixing on and makes one attempt at once, reporting the outcome as text. The
// refusal in masternode mode is an ordinary string result too, not an RPC error, so a caller has
// to read the answer to tell them apart.
UniValue StartMixing()
{
    EnsureUnlockedWalletForMasternodes();
    if (fMasternodeMode) return "Mixing is not supported from masternodes";
    // Set before the attempt and left on when the attempt fails, which is what "will retry" in the
    // answer rests on. The "stop" command clears it again.
    mixingClientSettings.fEnableAutoMixing = true;
    const std::shared_ptr<CMixingPoolView> view = GetMixingPoolView();
    const bool fResult = view->DoAutomaticDenominating(g_connman.get());
    return "Mixing " + (fResult ? std::string("started successfully")
                                : "start failed: " + view->ClientStatusText() + ", will retry");
}

} // namespace

UniValue getpoolinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error("getpoolinfo\nReturns an object containing mixing pool related information.\n");
    }
    const std::shared_ptr<CMixingPoolView> view = GetMixingPoolView();
    const CMixingPoolState state = view->PoolState(fMasternodeMode);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("state", state.strStateName);
    // A masternode reports "normal" whatever the view's multi-session setting is, because the mode
    // test comes first.
    obj.pushKV("mixing_mode", !fMasternodeMode && view->IsMultiSession() ? "multi-session" : "normal");
    obj.pushKV("queue", state.nQueueCount);
    obj.pushKV("entries", state.nEntriesCount);
    obj.pushKV("status", view->ClientStatusText());
    CMasternodeInfo info;
    // "outpoint" and "addr" appear only while there is a current mixing masternode, so callers
    // must treat both keys as optional.
    if (view->CurrentMixingMasternode(info)) {
        obj.pushKV("outpoint", info.vin.prevout.ToStringShort());
        obj.pushKV("addr", info.addr.ToString());
    }
    if (pwalletMain) {
        int64_t nKeysLeft;
        {
            // The lock covers just the copy of the counter; the answer is then built from the
            // copy, so the number and the warning agree.
            LOCK(pwalletMain->cs_wallet);
            nKeysLeft = pwalletMain->nKeysLeftSinceAutoBackup;
        }
        obj.pushKV("keys_left", nKeysLeft);
        // The comparison is strict: 99 keys left gives the warning, 100 gives an empty string. The
        // key itself is present whenever a wallet is loaded.
        obj.pushKV("warnings", nKeysLeft < KEYS_LEFT_WARNING_THRESHOLD ? "WARNING: keypool is almost depleted!" : "");
    }
    return obj;
}

UniValue cloakpay(const UniValue& params, bool fHelp)
{
    // Comes before the usage check, so without an available wallet the answer is null even when
    // the arguments are wrong too.
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) throw std::runtime_error(CLOAKPAY_USAGE);
    const std::string strCommand = params[0].get_str();
    if (strCommand == "start") return StartMixing();
    if (strCommand == "stop") {
        // Only clears the flag; the pool's state is left as it is, which is what "reset" is for.
        mixingClientSettings.fEnableAutoMixing = false;
        return "Mixing was stopped";
    }
    if (strCommand == "reset") {
        // The automatic mixing flag is not touched, so mixing that was enabled stays enabled after
        // a reset.
        GetMixingPoolView()->ResetMixing();
        return "Mixing was reset";
    }
    // Commands match exactly, including case: "Start" ends up here, as a normal result and not as
    // an error.
    return "Unknown command, please see \"help cloakpay\"";
}

UniValue vigilorping(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error("vigilorping version\n"
                                 "\n"
                                 "Vigilor ping.\n"
                                 "\n"
                                 "Arguments:\n"
                                 "1. version           (string, required) Vigilor version in the form \"x.x.x\"\n"
                                 "\n"
                                 "Result:\n"
                                 "state                (boolean) Ping result\n"
                                 "\n"
                                 "Examples:\n" +
                                 HelpExampleCli("vigilorping", "1.0.2") + HelpExampleRpc("vigilorping", "1.0.2"));
    }
    // get_str throws for a parameter that is not a JSON string, so a bare number never reaches the
    // version conversion.
    const int32_t nVersion = VersionStringToNumber(params[0].get_str());
    localMasternode.UpdateWatchdogPing(static_cast<uint32_t>(nVersion));
    return true;
}
