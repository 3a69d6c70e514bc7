// "masternode": the owner's command over the masternode layer, one handler whose first parameter
// picks the subcommand.
#include "masternode/rpc_masternode_commands.h"

#include "chain/chainstate_globals.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_list_text.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_setup_files.h"
#include "masternode/masternode_sync_view.h"
#include "masternode/payment_queue_query.h"
#include "masternode/required_payments_text.h"
#include "masternode/rpc_masternode_util.h"
#include "net/connman.h"
#include "net/lookup.h"
#include "net/peer_address.h"
#include "rpc/protocol.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/process_settings.h"
#include "wallet/rpc_wallet_util.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Masternodes of this protocol and above can mix.
constexpr int MIXING_PROTOCOL_VERSION = 70208;

const char* const MASTERNODE_USAGE =
    "masternode \"command\"...\n"
    "Set of commands to execute masternode related actions\n"
    "\n"
    "Arguments:\n"
    "1. \"command\"        (string or set of strings, required) The command to execute\n"
    "\n"
    "Available commands:\n"
    "  count        - Print number of all known masternodes (optional: 'cp', 'enabled', 'all', 'qualify')\n"
    "  current      - Print info on current masternode winner to be paid the next block (calculated locally)\n"
    "  genkey       - Generate new masternodeprivkey\n"
    "  outputs      - Print masternode compatible outputs\n"
    "  start-alias  - Start single remote masternode by assigned alias configured in masternode.conf\n"
    "  start-<mode> - Start remote masternodes configured in masternode.conf (<mode>: 'all', 'missing', 'disabled')\n"
    "  status       - Print masternode status information\n"
    "  list         - Print list of all known masternodes (see masternodelist for more info)\n"
    "  list-conf    - Print masternode.conf in JSON format\n"
    "  winner       - Print info on next masternode winner to vote for\n"
    "  winners      - Print list of masternode winners\n";

// A new subcommand needs a name here and a branch in masternode(). A name missing here gets the
// usage text, and a name without a branch falls through to null, as "debug" does.
bool IsAcceptedSubcommand(const std::string& strCommand)
{
    // Static, so the set is built at the first call only; C++ guards that initialisation against
    // concurrent callers.
    static const std::set<std::string> commands = {"start-alias", "start-all", "start-missing", "start-disabled",
                                                   "outputs",     "list",      "list-conf",     "count",
                                                   "debug",       "current",   "winner",        "winners",
                                                   "genkey",      "connect",   "status"};
    return commands.count(strCommand) != 0;
}

// Drops the subcommand and hands the rest to masternodelist: "list full abc" becomes the
// parameters "full" and "abc", and a bare "list" becomes an empty array.
UniValue List(const UniValue& params)
{
    UniValue listParams(UniValue::VARR);
    for (size_t i = 1; i < params.size(); i++) listParams.push_back(params[i]);
    return masternodelist(listParams, false);
}

UniValue Connect(const UniValue& params)
{
    if (params.size() < 2) throw JSONRPCError(RPC_INVALID_PARAMETER, "Masternode address required");
    const std::string strAddress = params[1].get_str();
    CNetEndpoint endpoint;
    if (!LookupEndpoint(strAddress, endpoint, 0, false)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, FormatToString("Incorrect masternode address %s", strAddress));
    }
    // Without a connection manager the pointer is null, so that case ends in the same error as a
    // failed connection.
    CNode* pnode = g_connman ? g_connman->ConnectToNode(CPeerAddress(endpoint, NODE_NETWORK)) : nullptr;
    if (pnode == nullptr) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, FormatToString("Couldn't connect to masternode %s", strAddress));
    }
    return "successfully connected";
}

// Each mode returns as soon as its figure is known, so the payment queue is worked out just for
// "qualify" and "all", and for an unknown mode, which then yields null.
UniValue Count(const UniValue& params)
{
    // The subcommand itself is counted: size 1 is a bare "count", size 2 carries a mode.
    if (params.size() > 2) throw JSONRPCError(RPC_INVALID_PARAMETER, "Too many parameters");
    if (params.size() == 1) return static_cast<int>(masternodeRegistry.EntryCount());
    const std::string strMode = params[1].get_str();
    if (strMode == "cp") return masternodeRegistry.CountEnabledAtLeast(MIXING_PROTOCOL_VERSION);
    if (strMode == "enabled") return masternodeRegistry.CountEnabledAtLeast(-1);
    int nCount = 0;
    CMasternodeInfo info;
    // Called for nCount alone. The result and the record in info are ignored, because the number
    // is wanted even when nobody is due.
    NextMasternodeInQueueForPayment(masternodeRegistry.nCachedBlockHeight, true, nCount, info);
    if (strMode == "qualify") return nCount;
    if (strMode == "all") {
        // The figures come from separate calls, so a list change in between can leave them
        // slightly out of step.
        return FormatToString("Total: %d (CP Compatible: %d / Enabled: %d / Qualify: %d)",
                              static_cast<int>(masternodeRegistry.EntryCount()),
                              masternodeRegistry.CountEnabledAtLeast(MIXING_PROTOCOL_VERSION),
                              masternodeRegistry.CountEnabledAtLeast(-1), nCount);
    }
    return NullUniValue;
}

// The lock covers just the read of the tip. The chain may move on afterwards, so a caller takes
// the tip once and works from that one pointer.
const CBlockIndex* ChainTip()
{
    LOCK(cs_main);
    return chainActive.Tip();
}

// "current" (the next block) and "winner" (the tenth next); "unknown" without a tip too.
UniValue PaymentWinner(int nBlocksAhead)
{
    const CBlockIndex* pindexTip = ChainTip();
    if (pindexTip == nullptr) return "unknown";
    // At tip height 1000, "current" passes 1 and asks about 1001, while "winner" passes 10 and
    // asks about 1010.
    const int nHeight = pindexTip->nHeight + nBlocksAhead;
    // Comes before the queue is asked, so a queue that orders by last payment sees the payments up
    // to this tip.
    RefreshLastPaid(pindexTip);
    int nCount = 0;
    CMasternodeInfo info;
    if (!NextMasternodeInQueueForPayment(nHeight, true, nCount, info)) return "unknown";
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("height", nHeight);
    obj.pushKV("IP:port", info.addr.ToString());
    obj.pushKV("protocol", static_cast<int64_t>(info.nProtocolVersion));
    obj.pushKV("outpoint", info.vin.prevout.ToStringShort());
    obj.pushKV("payee", PayeeAddressText(info));
    obj.pushKV("lastseen", info.nLastPingTime);
    // The span from the announcement's signature to the last ping, not to now: signed at 1000 and
    // last pinged at 4600 gives 3600.
    obj.pushKV("activeseconds", info.nLastPingTime - info.sigTime);
    return obj;
}

// One start of a configured entry: its status object; the announcement stored and relayed on
// success.
UniValue StartEntry(const CMasternodeConfEntry& entry, bool& fSuccessRet)
{
    std::string strError;
    CMasternodeBroadcast mnb;
    fSuccessRet = CMasternodeBroadcast::Create(entry.address, entry.privateKey, entry.txHash, entry.outputIndex,
                                               strError, mnb);
    // Storing and relaying both need the connection manager; without one, fSuccessRet still
    // reflects Create alone.
    if (fSuccessRet && g_connman) {
        // The local list takes the announcement first, so this node has it by the time peers hear
        // of it.
        masternodeRegistry.UpdateMasternodeList(mnb, *g_connman);
        mnb.Relay(*g_connman);
    }
    return StartStatusObject(entry.alias, fSuccessRet, strError);
}

UniValue StartAlias(const UniValue& params)
{
    if (params.size() < 2) throw JSONRPCError(RPC_INVALID_PARAMETER, "Please specify an alias");
    // Checked before the alias is looked up, so a locked wallet is reported even for an alias that
    // does not exist.
    EnsureUnlockedWalletForMasternodes();
    const std::string strAlias = params[1].get_str();
    const CMasternodeConfEntry* entry = FindConfEntry(strAlias);
    // An unknown alias is no RPC error: the caller gets an ordinary status object that carries the
    // failure, as for a start that did not succeed.
    if (entry == nullptr) return StartStatusObject(strAlias, false, UNKNOWN_ALIAS_ERROR);
    bool fSuccess = false;
    UniValue status = StartEntry(*entry, fSuccess);
    masternodeRegistry.NotifyGovernanceOfListChanges();
    return status;
}

// Walks the configured entries once and starts those the mode lets through. A failed start does
// not stop the loop; it is counted and its status object is kept beside the others.
UniValue StartMany(const std::string& strCommand)
{
    EnsureUnlockedWalletForMasternodes();
    // The other two modes judge entries against the list. While that is still being fetched, a
    // running masternode could look missing and be started again. "start-all" ignores the lookup,
    // so it may run early.
    if (strCommand != "start-all" && !IsMasternodeListSynced()) {
        throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD, "You can't use this command until masternode list is synced");
    }
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue detail(UniValue::VOBJ);
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        CMasternode mn;
        const bool fFound = masternodeRegistry.CopyMasternode(ConfEntryOutpoint(entry), mn);
        if (strCommand == "start-missing" && fFound) continue;
        // An entry unknown to the list passes this test, so "start-disabled" starts missing
        // masternodes too; it skips just those found and enabled.
        if (strCommand == "start-disabled" && fFound && mn.nState == MASTERNODE_ENABLED) continue;
        bool fSuccess = false;
        // __pushKV appends without looking for an existing key, so the object keeps one "status"
        // member per entry. pushKV would overwrite the value and leave the last one.
        detail.__pushKV("status", StartEntry(entry, fSuccess));
        (fSuccess ? nSuccessful : nFailed)++;
    }
    // One notice after the loop covers the whole batch.
    masternodeRegistry.NotifyGovernanceOfListChanges();
    UniValue result(UniValue::VOBJ);
    // Skipped entries are not counted: with 5 entries, 2 skipped and 1 of the other 3 failing, the
    // text says 2 started, 1 failed, total 3.
    result.pushKV("overall", FormatToString("Successfully started %d masternodes, failed to start %d, total %d",
                                            nSuccessful, nFailed, nSuccessful + nFailed));
    result.pushKV("detail", detail);
    return result;
}

UniValue ListConf()
{
    UniValue result(UniValue::VOBJ);
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        CMasternode mn;
        const bool fFound = masternodeRegistry.CopyMasternode(ConfEntryOutpoint(entry), mn);
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("alias", entry.alias);
        obj.pushKV("address", entry.address);
        obj.pushKV("privateKey", entry.privateKey);
        obj.pushKV("txHash", entry.txHash);
        obj.pushKV("outputIndex", entry.outputIndex);
        // mn is meaningful only when the lookup succeeded, so fFound is tested before its state is
        // read. "MISSING" is this command's own word for a collateral the list does not hold.
        obj.pushKV("status", fFound ? mn.GetStateName() : "MISSING");
        // The key repeats for each entry, so the appending call is needed here as well.
        result.__pushKV("masternode", obj);
    }
    return result;
}

UniValue Outputs()
{
    CheckWalletAvailable(false);
    UniValue result(UniValue::VOBJ);
    // Appending keeps a repeated transaction hash as a second member, where pushKV would keep one
    // index per hash.
    for (const auto& [strTxHash, strIndex] : ListCollateralOutputs()) result.__pushKV(strTxHash, strIndex);
    return result;
}

UniValue Status()
{
    if (!fMasternodeMode) throw JSONRPCError(RPC_INTERNAL_ERROR, "This is not a masternode");
    // Read once, so the outpoint shown and the one looked up below are the same.
    const COutPoint outpoint = localMasternode.Outpoint();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("outpoint", outpoint.ToStringShort());
    obj.pushKV("service", localMasternode.Endpoint().ToString());
    CMasternode mn;
    // The "payee" member is left out while the list does not hold this masternode, so readers of
    // the answer must not rely on it.
    if (masternodeRegistry.CopyMasternode(outpoint, mn)) obj.pushKV("payee", PayeeAddressText(mn));
    obj.pushKV("status", localMasternode.StatusText());
    return obj;
}

// Lists required payees from nCount blocks below the tip to 19 above it. At tip 1000 with the
// default count of 10 that is 990 to 1019, 30 heights before filtering.
UniValue Winners(const UniValue& params)
{
    const CBlockIndex* pindexTip = ChainTip();
    if (pindexTip == nullptr) return NullUniValue;
    if (params.size() > 3) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Correct usage is 'masternode winners ( \"count\" \"filter\" )'");
    }
    const int nCount = params.size() >= 2 ? StringToInt(params[1].get_str()) : 10;
    // Parameters are positional, so a filter can be given only together with a count.
    const std::string strFilter = params.size() == 3 ? params[2].get_str() : std::string();
    // From height 0 at the lowest: a huge count lists the whole chain, not a member per count.
    const int64_t nLast = static_cast<int64_t>(pindexTip->nHeight) + 19;
    // Subtracting in 64 bits avoids overflow for extreme counts. At tip 50 a count of 200 gives
    // -150, raised to 0. A negative count starts above the tip, and from -20 downwards the range
    // is empty.
    const int64_t nFirst = std::max<int64_t>(0, static_cast<int64_t>(pindexTip->nHeight) - nCount);
    UniValue obj(UniValue::VOBJ);
    for (int64_t nHeight = nFirst; nHeight <= nLast; nHeight++) {
        const std::string strPayments = GetRequiredPaymentsString(static_cast<int>(nHeight));
        // A plain, case-sensitive substring search over the whole text, so it can match part of an
        // address, a vote count or "Unknown".
        if (!strFilter.empty() && strPayments.find(strFilter) == std::string::npos) continue;
        // The heights are distinct, so appending without a search for the key cannot produce
        // duplicates.
        obj.__pushKV(std::to_string(nHeight), strPayments);
    }
    return obj;
}

} // namespace

// Handlers that take arguments receive the whole parameter array, so their own start at index 1. A
// call without parameters gives an empty name, which is not an accepted subcommand and so ends in
// the usage text.
UniValue masternode(const UniValue& params, bool fHelp)
{
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : std::string();
    // Tested before the accepted names, which lack "start-many"; otherwise the caller would get
    // the general usage text and not the pointer to "start-all".
    if (strCommand == "start-many") throw JSONRPCError(RPC_INVALID_PARAMETER, "DEPRECATED, please use start-all instead");
    if (fHelp || !IsAcceptedSubcommand(strCommand)) throw std::runtime_error(MASTERNODE_USAGE);

    if (strCommand == "list") return List(params);
    if (strCommand == "connect") return Connect(params);
    if (strCommand == "count") return Count(params);
    if (strCommand == "current") return PaymentWinner(1);
    if (strCommand == "winner") return PaymentWinner(10);
    if (strCommand == "start-alias") return StartAlias(params);
    // One handler serves the three modes; the name passed on tells it which entries to skip.
    if (strCommand == "start-all" || strCommand == "start-missing" || strCommand == "start-disabled")
        return StartMany(strCommand);
    if (strCommand == "genkey") return MakeMasternodeKeyText();
    if (strCommand == "list-conf") return ListConf();
    if (strCommand == "outputs") return Outputs();
    if (strCommand == "status") return Status();
    if (strCommand == "winners") return Winners(params);
    return NullUniValue; // "debug"
}
