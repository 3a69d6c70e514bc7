// "masternodelist": every listed masternode in one of twelve modes, filtered by a text.
#include "masternode/rpc_masternode_commands.h"

#include "chain/chainstate_globals.h"
#include "masternode/masternode_list_text.h"
#include "masternode/masternode_man.h"
#include "masternode/payment_queue_query.h"
#include "util/strencodings.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const MASTERNODELIST_USAGE =
    "masternodelist ( \"mode\" \"filter\" )\n"
    "Get a list of masternodes in different modes\n"
    "\n"
    "Arguments:\n"
    "1. \"mode\"      (string, optional/required to use filter, defaults = status) The mode to run list in\n"
    "2. \"filter\"    (string, optional) Filter results. Partial match by outpoint by default in all modes,\n"
    "                                    additional matches in some modes are also available\n"
    "\n"
    "Available modes:\n"
    "  activeseconds  - Print number of seconds masternode recognized by the network as enabled\n"
    "                   (since latest issued \"masternode start/start-many/start-alias\")\n"
    "  addr           - Print ip address associated with a masternode (can be additionally filtered, partial match)\n"
    "  full           - Print info in format 'status protocol payee lastseen activeseconds lastpaidtime lastpaidblock IP'\n"
    "                   (can be additionally filtered, partial match)\n"
    "  info           - Print info in format 'status protocol payee lastseen activeseconds vigilorversion vigilorstate IP'\n"
    "                   (can be additionally filtered, partial match)\n"
    "  lastpaidblock  - Print the last block height a node was paid on the network\n"
    "  lastpaidtime   - Print the last time a node was paid on the network\n"
    "  lastseen       - Print timestamp of when a masternode was last seen on the network\n"
    "  payee          - Print Zorvane address associated with a masternode (can be additionally filtered,\n"
    "                   partial match)\n"
    "  protocol       - Print protocol of a masternode (can be additionally filtered, exact match)\n"
    "  pubkey         - Print the masternode (not collateral) public key\n"
    "  rank           - Print rank of a masternode based on current block\n"
    "  status         - Print masternode status: PRE_ENABLED / ENABLED / EXPIRED / WATCHDOG_EXPIRED / NEW_START_REQUIRED /\n"
    "                   UPDATE_REQUIRED / POSE_BAN / OUTPOINT_SPENT (can be additionally filtered, partial match)\n";

// Gatekeeper for the dispatch below. ModeValue's last branch takes whatever it does not recognise
// as "lastpaidtime", so a mode added here also needs a branch there.
bool IsListMode(const std::string& strMode)
{
    static const std::set<std::string> modes = {"activeseconds", "addr",     "full",     "info",
                                                "lastseen",      "lastpaidtime", "lastpaidblock", "protocol",
                                                "payee",         "pubkey",   "rank",     "status"};
    return modes.count(strMode) != 0;
}

// Case-sensitive substring test; an empty filter matches any text.
bool Contains(const std::string& text, const std::string& strFilter)
{
    return text.find(strFilter) != std::string::npos;
}

// The mode's value of the entry, or null when the filter (not empty) drops it.
UniValue ModeValue(const std::string& strMode, const std::string& strFilter, const std::string& strOutpoint,
                   const CMasternode& mn)
{
    // A match on the outpoint keeps the entry in each mode, whatever its value. When this is
    // false, the text modes and "protocol" still get a second chance through their value.
    const bool fKeepAll = strFilter.empty() || Contains(strOutpoint, strFilter);
    // The modes whose value is a text the filter may match too.
    std::string strText;
    if (strMode == "addr") {
        strText = mn.addr.ToString();
    } else if (strMode == "full") {
        strText = MasternodeFullLine(mn);
    } else if (strMode == "info") {
        strText = MasternodeInfoLine(mn);
    } else if (strMode == "payee") {
        strText = PayeeAddressText(mn);
    } else if (strMode == "status") {
        strText = mn.GetStateName();
    } else if (strMode == "pubkey") {
        // The key itself is not searched: in this mode only the outpoint can satisfy the filter.
        if (!fKeepAll) return NullUniValue;
        return HexEncode(mn.pubKeyMasternode.begin(), mn.pubKeyMasternode.end());
    } else if (strMode == "protocol") {
        // Compared whole, not in part: for protocol 12345 the filter "12345" keeps the entry and
        // "123" drops it.
        if (!fKeepAll && strFilter != std::to_string(mn.nProtocolVersion)) return NullUniValue;
        return mn.nProtocolVersion;
    } else {
        // The numeric modes are filtered by outpoint only, so a filter of digits never selects by
        // time or height.
        if (!fKeepAll) return NullUniValue;
        if (strMode == "activeseconds") return ActiveSeconds(mn);
        if (strMode == "lastseen") return mn.lastPing.sigTime;
        if (strMode == "lastpaidblock") return mn.nLastPaidHeight;
        return ShownLastPaidTime(mn); // lastpaidtime
    }
    // Only the five text modes get here. The match is partial, so the status filter "ENABLED" also
    // keeps "PRE_ENABLED".
    if (!fKeepAll && !Contains(strText, strFilter)) return NullUniValue;
    return strText;
}

// Ranks are taken for the whole list before the filter applies, so an entry keeps its true rank:
// filtering down to the one ranked 7 still shows 7, not 1. Entries appear in the order the
// registry returned them.
UniValue RankList(const std::string& strFilter)
{
    UniValue obj(UniValue::VOBJ);
    std::vector<std::pair<int, CMasternode>> vecRanks;
    masternodeRegistry.GetMasternodeRanks(vecRanks);
    for (const auto& [nRank, mn] : vecRanks) {
        const std::string strOutpoint = mn.vin.prevout.ToStringShort();
        if (!strFilter.empty() && !Contains(strOutpoint, strFilter)) continue;
        obj.__pushKV(strOutpoint, nRank);
    }
    return obj;
}

} // namespace

UniValue masternodelist(const UniValue& params, bool fHelp)
{
    std::string strMode = "status";
    std::string strFilter;
    if (params.size() >= 1) strMode = params[0].get_str();
    // The filter is read only when there are exactly two parameters; otherwise it stays empty and
    // keeps everything.
    if (params.size() == 2) strFilter = params[1].get_str();
    if (fHelp || !IsListMode(strMode)) throw std::runtime_error(MASTERNODELIST_USAGE);

    // The modes that show payment data refresh it first. This has to happen before the list is
    // copied below, since a later refresh could not reach the snapshot.
    if (strMode == "full" || strMode == "lastpaidtime" || strMode == "lastpaidblock") {
        const CBlockIndex* pindexTip;
        {
            // The lock covers just the read of the tip pointer and is released before the refresh
            // starts.
            LOCK(cs_main);
            pindexTip = chainActive.Tip();
        }
        RefreshLastPaid(pindexTip);
    }
    // Rank depends on an entry's place among the others, which ModeValue cannot see from one
    // entry; it has no branch for this mode.
    if (strMode == "rank") return RankList(strFilter);

    UniValue obj(UniValue::VOBJ);
    // Working on a copy means later changes to the registry cannot disturb the loop, and the map's
    // ordering by outpoint fixes the order of the output.
    const std::map<COutPoint, CMasternode> mapMasternodes = masternodeRegistry.CopyMasternodeMap();
    for (const auto& [outpoint, mn] : mapMasternodes) {
        const std::string strOutpoint = outpoint.ToStringShort();
        UniValue value = ModeValue(strMode, strFilter, strOutpoint, mn);
        // Null is ModeValue's sign that the filter dropped the entry, so a value such as 0 or an
        // empty text is still listed. Map keys are unique, so appending without a key search
        // suffices.
        if (!value.isNull()) obj.__pushKV(strOutpoint, value);
    }
    return obj;
}
