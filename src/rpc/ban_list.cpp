/*
 * Lets an operator add, remove, list and clear bans over RPC. Each handler checks its parameter
 * count first and only then fetches the ban list through the connection manager, so a call with
 * the wrong count gets the help text even where there is no manager. The handlers keep no state of
 * their own: they all work on that one list. Single addresses and subnets are both accepted for a
 * ban, and both are stored as subnets.
 */
#include "rpc/ban_list.h"

#include "net/ban_entry.h"
#include "net/connman.h"
#include "net/lookup.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"

#include <stdexcept>
#include <string>

namespace {

CBanList& RequireBanList() { return RequireConnman().BanList(); }

const char* BanReasonText(uint8_t nReason)
{
    switch (nReason) {
    case BanReasonNodeMisbehaving:
        return "node misbehaving";
    case BanReasonManuallyAdded:
        return "manually added";
    default:
        return "unknown";
    }
}

} // namespace

UniValue setban(const UniValue& params, bool fHelp)
{
    std::string strCommand;
    // Read before the help test, which needs it; the size guard lets a call with fewer parameters
    // reach the help text.
    if (params.size() >= 2) strCommand = params[1].get_str();
    if (fHelp || params.size() < 2 || (strCommand != "add" && strCommand != "remove")) {
        throw std::runtime_error(
            "setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)\n"
            "\nAttempts add or remove a IP/Subnet from the banned list.\n"
            "\nArguments:\n"
            "1. \"ip(/netmask)\" (string, required) The IP/Subnet (see getpeerinfo for nodes ip) with a optional "
            "netmask (default is /32 = single ip)\n"
            "2. \"command\"      (string, required) 'add' to add a IP/Subnet to the list, 'remove' to remove a "
            "IP/Subnet from the list\n"
            "3. \"bantime\"      (numeric, optional) time in seconds how long (or until when if [absolute] is set) "
            "the ip is banned (0 or empty means using the default time of 24h which can also be overwritten by the "
            "-bantime startup argument)\n"
            "4. \"absolute\"     (boolean, optional) If set, the bantime must be a absolute timestamp in seconds "
            "since epoch (Jan 1 1970 GMT)\n"
            "\nExamples:\n" +
            HelpExampleCli("setban", "\"192.168.0.6\" \"add\" 86400") +
            HelpExampleCli("setban", "\"192.168.0.0/24\" \"add\"") +
            HelpExampleRpc("setban", "\"192.168.0.6\", \"add\", 86400"));
    }
    CBanList& banList = RequireBanList();

    const std::string strTarget = params[0].get_str();
    const bool isSubnet = strTarget.find('/') != std::string::npos;
    CNetSubnet subNet;
    CNetAddress netAddr;
    if (isSubnet) {
        ParseSubnet(strTarget, subNet);
    } else {
        // The false keeps this to numeric addresses, so a host name is refused below instead of
        // being resolved.
        LookupAddress(strTarget, netAddr, false);
    }
    // Parse results are not looked at above; a failed parse shows here as an invalid object.
    if (isSubnet ? !subNet.IsValid() : !netAddr.IsValid()) {
        throw JSONRPCError(RPC_CLIENT_NODE_ALREADY_ADDED, "Error: Invalid IP/Subnet");
    }

    if (strCommand == "add") {
        if (isSubnet ? banList.IsBanned(subNet) : banList.IsBanned(netAddr)) {
            throw JSONRPCError(RPC_CLIENT_NODE_ALREADY_ADDED, "Error: IP/Subnet already banned");
        }
        int64_t banTime = 0;
        // Left out or null stays 0, which selects the default ban time.
        if (params.size() >= 3 && !params[2].isNull()) banTime = params[2].get_int64();
        // Needs the JSON value true in a call of exactly four parameters; a number 1 counts as
        // false.
        const bool absolute = params.size() == 4 && params[3].isTrue();
        // Bans are kept by subnet, so a single address goes in as a subnet of one.
        banList.Ban(isSubnet ? subNet : CNetSubnet(netAddr), BanReasonManuallyAdded, banTime, absolute);
    } else if (!(isSubnet ? banList.Unban(subNet) : banList.Unban(netAddr))) {
        throw JSONRPCError(RPC_MISC_ERROR, "Error: Unban failed");
    }
    return NullUniValue;
}

UniValue listbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "listbanned\n"
            "\nList all banned IPs/Subnets.\n"
            "\nExamples:\n" +
            HelpExampleCli("listbanned", "") + HelpExampleRpc("listbanned", ""));
    }
    BanMap banMap;
    // Works on a copy, so building the answer does not hold up the list.
    RequireBanList().CopyBanList(banMap);

    UniValue bannedAddresses(UniValue::VARR);
    for (const auto& [subnet, banEntry] : banMap) {
        UniValue rec(UniValue::VOBJ);
        rec.pushKV("address", subnet.ToString());
        rec.pushKV("banned_until", banEntry.nBannedUntil);
        rec.pushKV("ban_created", banEntry.nBanCreated);
        rec.pushKV("ban_reason", BanReasonText(banEntry.nBanReason));
        bannedAddresses.push_back(rec);
    }
    return bannedAddresses;
}

UniValue clearbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "clearbanned\n"
            "\nClear all banned IPs.\n"
            "\nExamples:\n" +
            HelpExampleCli("clearbanned", "") + HelpExampleRpc("clearbanned", ""));
    }
    RequireBanList().ClearBans();
    return NullUniValue;
}

void RegisterBanListRPCCommands()
{
    BindRPCHandler("setban", &setban);
    BindRPCHandler("listbanned", &listbanned);
    BindRPCHandler("clearbanned", &clearbanned);
}
