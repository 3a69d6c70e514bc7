/*
 * Answers RPC calls about the node's peers, traffic and network settings, and passes a few orders
 * on to the connection manager. A handler first tests help and the parameter count and throws its
 * usage text, and only then reaches for the manager, so the usage text does not depend on it. Most
 * go through RequireConnman; getnetworkinfo reads g_connman itself and leaves fields out when it
 * is null. The helpers in the unnamed namespace turn peer snapshots and shared network tables into
 * JSON. RegisterNetRPCCommands has to run before any of the commands can be called by name.
 */
#include "rpc/net.h"

#include "chain/chain_settings.h"
#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/lookup.h"
#include "net/node_stats.h"
#include "net/proxy.h"
#include "p2p/node_state.h"
#include "p2p/version_message.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/time.h"

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Pads to 16 digits so that the 64 flag bits always have the same width: the value 5 becomes
// "0000000000000005". It is sent as text because many JSON readers hold numbers as doubles, which
// are exact only up to 2^53 and would lose high bits.
std::string ServicesHex(uint64_t nServices) { return FormatToString("%016x", nServices); }

// The counters above 0, by command.
UniValue BytesPerMessage(const std::map<std::string, uint64_t>& counters)
{
    UniValue obj(UniValue::VOBJ);
    // The map iterates in key order, so the commands come out sorted by name. Counters of {"inv":
    // 0, "ping": 64} give {"ping": 64}; if all are 0 the reply still holds an empty object, not a
    // missing field.
    for (const auto& [command, bytes] : counters) {
        if (bytes > 0) obj.pushKV(command, bytes);
    }
    return obj;
}

// A peer that never measured a ping keeps the largest microsecond count as its minimum.
constexpr double NO_MIN_PING_SECONDS = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6;

// Formats one snapshot made by CollectNodeStats. Several fields are left out when there is nothing
// to report, so a reader of the JSON has to test for a key before using it. The validation-side
// figures are not in the snapshot; they are fetched here by peer id, and so may describe a
// slightly later moment than the rest.
UniValue PeerToJSON(const CNodeStats& stats)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("id", stats.nId);
    obj.pushKV("addr", stats.strName);
    // An empty text means that no local address is known for this peer, and the key is then left
    // out instead of being sent as "".
    if (!stats.strLocalAddress.empty()) obj.pushKV("addrlocal", stats.strLocalAddress);
    obj.pushKV("services", ServicesHex(stats.nPeerServices));
    obj.pushKV("relaytxes", stats.fRelayTransactions);
    obj.pushKV("lastsend", stats.nLastSendTime);
    obj.pushKV("lastrecv", stats.nLastRecvTime);
    obj.pushKV("bytessent", stats.nBytesSent);
    obj.pushKV("bytesrecv", stats.nBytesRecv);
    obj.pushKV("conntime", stats.nConnectTime);
    obj.pushKV("timeoffset", stats.nClockOffset);
    // A ping time of 0 counts as not measured, so the key appears only for a positive value. The
    // same rule holds for pingwait below.
    if (stats.dPingTime > 0.0) obj.pushKV("pingtime", stats.dPingTime);
    // The strict comparison drops exactly the "never measured" value, about 9.2e12 seconds, and
    // lets real measurements through. The constant must be formed by the same division as
    // dMinPing, or rounding could let the placeholder into the reply.
    if (stats.dMinPing < NO_MIN_PING_SECONDS) obj.pushKV("minping", stats.dMinPing);
    if (stats.dPingWait > 0.0) obj.pushKV("pingwait", stats.dPingWait);
    obj.pushKV("version", stats.nPeerVersion);
    obj.pushKV("subver", stats.strSubVersion);
    obj.pushKV("inbound", stats.fInbound);
    obj.pushKV("startingheight", stats.nPeerStartHeight);
    CNodeStateStats statestats;
    // The lookup can fail, for instance when the peer's state is gone by now. The four fields
    // inside are then missing together, while the rest of the peer's entry is still sent.
    if (GetNodeStateStats(stats.nId, statestats)) {
        obj.pushKV("banscore", statestats.nBanScore);
        obj.pushKV("synced_headers", statestats.nBestKnownHeight);
        obj.pushKV("synced_blocks", statestats.nCommonHeight);
        // With no blocks in flight this stays an empty array, which tells "nothing requested"
        // apart from the missing key of a failed lookup.
        UniValue heights(UniValue::VARR);
        for (int height : statestats.vInFlightHeights) heights.push_back(height);
        obj.pushKV("inflight", heights);
    }
    obj.pushKV("whitelisted", stats.fWhitelistedPeer);
    obj.pushKV("bytessent_per_msg", BytesPerMessage(stats.mapSendBytesPerMsgCmd));
    obj.pushKV("bytesrecv_per_msg", BytesPerMessage(stats.mapRecvBytesPerMsgCmd));
    return obj;
}

// Builds one entry per network, with the same five keys in each, whether or not a proxy is set.
UniValue NetworksToJSON()
{
    UniValue networks(UniValue::VARR);
    // Walks the enum by number, so it relies on the wanted networks lying next to each other from
    // NET_IPV4 to NET_ONION. A new value placed between these two shows up in the reply; one
    // placed outside them does not.
    for (int n = NET_IPV4; n <= NET_ONION; ++n) {
        const Network network = static_cast<Network>(n);
        // Declared inside the loop so that a proxy found for one network cannot carry over to the
        // next.
        CProxySetting proxy;
        // The order matters: proxy is examined only after GetNetworkProxy has reported that it
        // filled it in. Both proxy fields below depend on this flag, so a setting that is present
        // but not valid is reported as no proxy at all, with an empty text and false.
        const bool fProxy = GetNetworkProxy(network, proxy) && proxy.IsValid();
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("name", NetworkName(network));
        obj.pushKV("limited", IsNetworkLimited(network));
        obj.pushKV("reachable", IsReachableNetwork(network));
        obj.pushKV("proxy", fProxy ? proxy.proxy.ToStringIPPort() : std::string());
        obj.pushKV("proxy_randomize_credentials", fProxy && proxy.fRandomizeCredentials);
        networks.push_back(obj);
    }
    return networks;
}

UniValue LocalAddressesToJSON()
{
    UniValue addresses(UniValue::VARR);
    // Held for the whole walk, since the map is shared and an insertion or removal would disturb
    // the iteration. getnetworkinfo calls this with cs_main already held, which fixes the order as
    // cs_main, then cs_mapLocalHost; code that holds the second must not go on to take the first,
    // or the two can deadlock.
    LOCK(cs_mapLocalHost);
    for (const auto& [address, entry] : mapLocalHost) {
        UniValue rec(UniValue::VOBJ);
        rec.pushKV("address", address.ToString());
        rec.pushKV("port", entry.nPort);
        rec.pushKV("score", entry.nScore);
        addresses.push_back(rec);
    }
    return addresses;
}

} // namespace

// Edits the list of added nodes or starts a single connection attempt. The command word is settled
// before anything else, so an unknown word gets the usage text and never reaches the connection
// manager.
UniValue addnode(const UniValue& params, bool fHelp)
{
    std::string strCommand;
    // Read ahead of the usage test because that test compares the word. With any other number of
    // parameters the word stays empty and the count alone brings up the usage text. A second
    // parameter that is not a string makes get_str throw here, before the usage text can be given.
    if (params.size() == 2) strCommand = params[1].get_str();
    if (fHelp || params.size() != 2 || (strCommand != "onetry" && strCommand != "add" && strCommand != "remove")) {
        throw std::runtime_error(
            "addnode \"node\" \"add|remove|onetry\"\n"
            "\nAttempts add or remove a node from the addnode list.\n"
            "Or try a connection to a node once.\n"
            "\nArguments:\n"
            "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
            "2. \"command\"  (string, required) 'add' to add a node to the list, 'remove' to remove a node from the "
            "list, 'onetry' to try a connection to the node once\n"
            "\nExamples:\n" +
            HelpExampleCli("addnode", "\"192.168.0.6:7899\" \"onetry\"") +
            HelpExampleRpc("addnode", "\"192.168.0.6:7899\", \"onetry\""));
    }
    CConnman& connman = RequireConnman();

    const std::string strNode = params[0].get_str();
    if (strCommand == "onetry") {
        // The address is default-constructed and the destination is given only as text. Nothing is
        // checked afterwards, so the null reply says that the attempt was made, not that a
        // connection exists. The added-node list is not touched on this path.
        connman.OpenOutboundConnection(CPeerAddress(), nullptr, strNode);
        return NullUniValue;
    }
    // The usage test has let through three words and "onetry" has already returned, so the else
    // branch below can only be "remove". A fourth command word would need its own branch here, or
    // it would remove nodes. In both cases a false result from the manager becomes an error with
    // its own code, so a client can tell a node that was already listed from one that was not.
    if (strCommand == "add") {
        if (!connman.AddAddedNode(strNode)) throw JSONRPCError(RPC_CLIENT_NODE_ALREADY_ADDED, "Error: Node already added");
    } else if (!connman.RemoveAddedNode(strNode)) {
        throw JSONRPCError(RPC_CLIENT_NODE_NOT_ADDED, "Error: Node has not been added.");
    }
    return NullUniValue;
}

UniValue disconnectnode(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "disconnectnode \"node\" \n"
            "\nImmediately disconnects from the specified node.\n"
            "\nArguments:\n"
            "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
            "\nExamples:\n" +
            HelpExampleCli("disconnectnode", "\"192.168.0.6:7899\"") +
            HelpExampleRpc("disconnectnode", "\"192.168.0.6:7899\""));
    }
    CConnman& connman = RequireConnman();
    // The text is passed on as given, without parsing it as an address here. A false result means
    // that no peer was found under it, and the client gets an error instead of a null that would
    // look like success.
    if (!connman.DisconnectNodeByName(params[0].get_str())) {
        throw JSONRPCError(RPC_CLIENT_NODE_NOT_CONNECTED, "Node not found in connected nodes");
    }
    return NullUniValue;
}

UniValue getconnectioncount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getconnectioncount\n"
            "\nReturns the number of connections to other nodes.\n"
            "\nResult:\n"
            "n          (numeric) The connection count\n"
            "\nExamples:\n" +
            HelpExampleCli("getconnectioncount", "") + HelpExampleRpc("getconnectioncount", ""));
    }
    // Inbound and outbound connections are counted together. getnetworkinfo makes the same call
    // for its "connections" field, so a change of the filter belongs in both places. The cast
    // yields an int, which UniValue turns into a JSON number.
    return static_cast<int>(RequireConnman().CountNodes(CONNECTIONS_ALL));
}

UniValue setnetworkactive(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "setnetworkactive true|false\n"
            "Disable/enable all p2p network activity.");
    }
    CConnman& connman = RequireConnman();
    // get_bool accepts only a JSON true or false; the text "false" or the number 0 throws, and the
    // network state then stays as it was.
    connman.SetNetworkActive(params[0].get_bool());
    // Reads the state back from the manager instead of echoing the parameter. If another call
    // changes the switch in between, the reply shows the state found at that point.
    return connman.GetNetworkActive();
}

UniValue getnettotals(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getnettotals\n"
            "\nReturns information about network traffic, including bytes in, bytes out,\n"
            "and current time.\n"
            "\nResult:\n"
            "{\n"
            "  \"totalbytesrecv\": n,   (numeric) Total bytes received\n"
            "  \"totalbytessent\": n,   (numeric) Total bytes sent\n"
            "  \"timemillis\": t,       (numeric) Total cpu time\n"
            "  \"uploadtarget\":\n"
            "  {\n"
            "    \"timeframe\": n,                         (numeric) Length of the measuring timeframe in seconds\n"
            "    \"target\": n,                            (numeric) Target in bytes\n"
            "    \"target_reached\": true|false,           (boolean) True if target is reached\n"
            "    \"serve_historical_blocks\": true|false,  (boolean) True if serving historical blocks\n"
            "    \"bytes_left_in_cycle\": t,               (numeric) Bytes left in current time cycle\n"
            "    \"time_left_in_cycle\": t                 (numeric) Seconds left in current time cycle\n"
            "  }\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getnettotals", "") + HelpExampleRpc("getnettotals", ""));
    }
    // Only queries follow, hence the const reference. This handler holds no lock across them, so
    // the figures are read one after another and may differ by whatever traffic passes in between.
    const CConnman& connman = RequireConnman();

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("totalbytesrecv", connman.TotalBytesReceived());
    obj.pushKV("totalbytessent", connman.TotalBytesSent());
    // Read right after the totals so that two replies can be turned into a rate: 3,000,000 more
    // bytes sent over 2,000 more milliseconds is 1,500 bytes per millisecond, or 1.5 MB/s.
    obj.pushKV("timemillis", GetTimeMilliseconds());

    UniValue outboundLimit(UniValue::VOBJ);
    outboundLimit.pushKV("timeframe", connman.UploadTargetTimeframe());
    outboundLimit.pushKV("target", connman.UploadTarget());
    outboundLimit.pushKV("target_reached", connman.IsUploadTargetReached(false));
    // Asks the same question as the line above but with the historical-block flag set, and negates
    // the answer because the field says whether such blocks are still served. As the two calls
    // differ in their argument, this field need not be the opposite of target_reached; a client
    // should read both.
    outboundLimit.pushKV("serve_historical_blocks", !connman.IsUploadTargetReached(true));
    outboundLimit.pushKV("bytes_left_in_cycle", connman.UploadBytesLeft());
    outboundLimit.pushKV("time_left_in_cycle", connman.UploadCycleTimeLeft());
    obj.pushKV("uploadtarget", outboundLimit);
    return obj;
}

// Only marks the peers and returns at once; no ping is sent and no time is measured here. The
// results have to be read later through getpeerinfo.
UniValue ping(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "ping\n"
            "\nRequests that a ping be sent to all other nodes, to measure ping time.\n"
            "Results provided in getpeerinfo, pingtime and pingwait fields are decimal seconds.\n"
            "Ping command is handled in queue with all other commands, so it measures processing backlog, not just "
            "network ping.\n"
            "\nExamples:\n" +
            HelpExampleCli("ping", "") + HelpExampleRpc("ping", ""));
    }
    CConnman& connman = RequireConnman();
    // Keeps the peer list from changing under the loop, and is held until the return. The work per
    // peer is a single flag, so the lock is held only briefly; sending from here would hold up
    // other users of the list.
    LOCK(connman.cs_vNodes);
    for (CNode* pnode : connman.vNodes) {
        // Peers that are not yet fully connected are passed over, and this call leaves no request
        // behind for them. Since the request is a flag and not a counter, several calls made
        // before it is acted on amount to one ping.
        if (CConnman::IsNodeFullyConnected(pnode)) pnode->fPingRequested = true;
    }
    return NullUniValue;
}

UniValue getnetworkinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getnetworkinfo\n"
            "Returns an object containing various state info regarding P2P networking.\n"
            "\nResult:\n"
            "{\n"
            "  \"version\": xxxxx,                      (numeric) the server version\n"
            "  \"subversion\": \"/Zorvane Core:x.x.x.x/\",  (string) the server subversion string\n"
            "  \"protocolversion\": xxxxx,              (numeric) the protocol version\n"
            "  \"localservices\": \"xxxxxxxxxxxxxxxx\", (string) the services we offer to the network\n"
            "  \"localrelay\": true|false,              (bool) true if transaction relay is requested from peers\n"
            "  \"timeoffset\": xxxxx,                   (numeric) the time offset\n"
            "  \"networkactive\": true|false,           (bool) whether p2p networking is enabled\n"
            "  \"connections\": xxxxx,                  (numeric) the number of connections\n"
            "  \"networks\": [                          (array) information per network\n"
            "  {\n"
            "    \"name\": \"xxx\",                     (string) network (ipv4, ipv6 or onion)\n"
            "    \"limited\": true|false,               (boolean) is the network limited using -onlynet?\n"
            "    \"reachable\": true|false,             (boolean) is the network reachable?\n"
            "    \"proxy\": \"host:port\"               (string) the proxy that is used for this network, or empty if "
            "none\n"
            "    \"proxy_randomize_credentials\": true|false,  (string) Whether randomized credentials are used\n"
            "  }\n"
            "  ,...\n"
            "  ],\n"
            "  \"relayfee\": x.xxxxxxxx,                (numeric) minimum relay fee for non-free transactions in "
            "QVX/kB\n"
            "  \"localaddresses\": [                    (array) list of local addresses\n"
            "  {\n"
            "    \"address\": \"xxxx\",                 (string) network address\n"
            "    \"port\": xxx,                         (numeric) network port\n"
            "    \"score\": xxx                         (numeric) relative score\n"
            "  }\n"
            "  ,...\n"
            "  ]\n"
            "  \"warnings\": \"...\"                    (string) any network warnings (such as alert messages)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getnetworkinfo", "") + HelpExampleRpc("getnetworkinfo", ""));
    }

    // Taken before the first field is read and held to the end, so what cs_main guards does not
    // change halfway through the reply. LocalAddressesToJSON takes its own lock inside this one.
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION);
    obj.pushKV("subversion", strUserAgent);
    obj.pushKV("protocolversion", PROTOCOL_VERSION);
    // g_connman is tested here instead of calling RequireConnman, so the command still answers
    // without a connection manager. In that case "localservices", "networkactive" and
    // "connections" are absent, and clients must not take them for granted.
    if (g_connman) obj.pushKV("localservices", ServicesHex(g_connman->GetLocalServices()));
    obj.pushKV("localrelay", fWantTxRelay);
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    // A second test, instead of one block for all three fields, keeps the keys in the order that
    // the help text shows, with localrelay and timeoffset in between.
    if (g_connman) {
        obj.pushKV("networkactive", g_connman->GetNetworkActive());
        obj.pushKV("connections", static_cast<int>(g_connman->CountNodes(CONNECTIONS_ALL)));
    }
    obj.pushKV("networks", NetworksToJSON());
    // The fee is held as a whole number of the smallest units per 1000 bytes and is converted to a
    // decimal coin amount; 1000 units appear as 0.00001000.
    obj.pushKV("relayfee", ValueFromAmount(minRelayTxFee.GetFeePerK()));
    obj.pushKV("localaddresses", LocalAddressesToJSON());
    obj.pushKV("warnings", GetWarnings("statusbar"));
    return obj;
}

UniValue getaddednodeinfo(const UniValue& params, bool fHelp)
{
    // The first parameter has to be present but is not looked at again, so any JSON value will do.
    // It cannot be dropped without shifting the node name, which is read from position 1.
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "getaddednodeinfo dummy ( \"node\" )\n"
            "\nReturns information about the given added node, or all added nodes\n"
            "(note that onetry addnodes are not listed here)\n"
            "\nArguments:\n"
            "1. dummy      (boolean, required) Kept for historical purposes but ignored\n"
            "2. \"node\"   (string, optional) If provided, return information about this specific node, otherwise "
            "all nodes are returned.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"addednode\" : \"192.168.0.201\",   (string) The node ip address or name (as provided to addnode)\n"
            "    \"connected\" : true|false,          (boolean) If connected\n"
            "    \"addresses\" : [                    (list of objects) Only when connected = true\n"
            "       {\n"
            "         \"address\" : \"192.168.0.201:7899\",  (string) The zorvane server IP and port we're "
            "connected to\n"
            "         \"connected\" : \"outbound\"           (string) connection, inbound or outbound\n"
            "       }\n"
            "     ]\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddednodeinfo", "true") + HelpExampleCli("getaddednodeinfo", "true \"192.168.0.201\"") +
            HelpExampleRpc("getaddednodeinfo", "true, \"192.168.0.201\""));
    }
    const CConnman& connman = RequireConnman();

    // Works on a list of its own, so the steps below can go over it without holding a lock on the
    // manager's data.
    std::vector<AddedNodeInfo> vInfo = connman.CollectAddedNodeInfo();
    if (params.size() == 2) {
        bool found = false;
        for (const AddedNodeInfo& info : vInfo) {
            if (info.strDestination == params[1].get_str()) {
                vInfo.assign(1, info);
                found = true;
                break;
            }
        }
        // Asking for an unknown node is an error, whereas asking for all nodes when none were
        // added gives an empty array.
        if (!found) throw JSONRPCError(RPC_CLIENT_NODE_NOT_ADDED, "Error: Node has not been added.");
    }

    UniValue ret(UniValue::VARR);
    for (const AddedNodeInfo& info : vInfo) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", info.strDestination);
        obj.pushKV("connected", info.fConnected);
        UniValue addresses(UniValue::VARR);
        // The array holds one entry for a connected node and none otherwise. The key is sent in
        // both cases, so clients can loop over it without first testing "connected".
        if (info.fConnected) {
            UniValue address(UniValue::VOBJ);
            address.pushKV("address", info.connectedEndpoint.ToStringIPPort());
            // An added node can also be one that connected to us, so the direction is taken from
            // the connection and not assumed to be outbound.
            address.pushKV("connected", info.fInbound ? "inbound" : "outbound");
            addresses.push_back(address);
        }
        obj.pushKV("addresses", addresses);
        ret.push_back(obj);
    }
    return ret;
}

UniValue getpeerinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getpeerinfo\n"
            "\nReturns data about each connected network node as a json array of objects.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"id\": n,                   (numeric) Peer index\n"
            "    \"addr\":\"host:port\",      (string) The ip address and port of the peer\n"
            "    \"addrlocal\":\"ip:port\",   (string) local address\n"
            "    \"services\":\"xxxxxxxxxxxxxxxx\",   (string) The services offered\n"
            "    \"relaytxes\":true|false,    (boolean) Whether peer has asked us to relay transactions to it\n"
            "    \"lastsend\": ttt,           (numeric) The time in seconds since epoch (Jan 1 1970 GMT) of the last "
            "send\n"
            "    \"lastrecv\": ttt,           (numeric) The time in seconds since epoch (Jan 1 1970 GMT) of the last "
            "receive\n"
            "    \"bytessent\": n,            (numeric) The total bytes sent\n"
            "    \"bytesrecv\": n,            (numeric) The total bytes received\n"
            "    \"conntime\": ttt,           (numeric) The connection time in seconds since epoch (Jan 1 1970 GMT)\n"
            "    \"timeoffset\": ttt,         (numeric) The time offset in seconds\n"
            "    \"pingtime\": n,             (numeric) ping time (if available)\n"
            "    \"minping\": n,              (numeric) minimum observed ping time (if any at all)\n"
            "    \"pingwait\": n,             (numeric) ping wait (if non-zero)\n"
            "    \"version\": v,              (numeric) The peer version, such as 70208\n"
            "    \"subver\": \"/Zorvane Core:x.x.x.x/\",  (string) The string version\n"
            "    \"inbound\": true|false,     (boolean) Inbound (true) or Outbound (false)\n"
            "    \"startingheight\": n,       (numeric) The starting height (block) of the peer\n"
            "    \"banscore\": n,             (numeric) The ban score\n"
            "    \"synced_headers\": n,       (numeric) The last header we have in common with this peer\n"
            "    \"synced_blocks\": n,        (numeric) The last block we have in common with this peer\n"
            "    \"inflight\": [\n"
            "       n,                        (numeric) The heights of blocks we're currently asking from this peer\n"
            "       ...\n"
            "    ]\n"
            "    \"whitelisted\": true|false, (boolean) Whether the peer is whitelisted\n"
            "    \"bytessent_per_msg\": {\n"
            "       \"addr\": n,              (numeric) The total bytes sent aggregated by message type\n"
            "       ...\n"
            "    }\n"
            "    \"bytesrecv_per_msg\": {\n"
            "       \"addr\": n,              (numeric) The total bytes received aggregated by message type\n"
            "       ...\n"
            "    }\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getpeerinfo", "") + HelpExampleRpc("getpeerinfo", ""));
    }
    std::vector<CNodeStats> vstats;
    // All peers are copied out first and formatted afterwards, and this handler takes no lock
    // around the two steps. A peer may therefore leave before its turn in the loop; it is still
    // listed from its copy, and PeerToJSON copes with its state no longer being found.
    RequireConnman().CollectNodeStats(vstats);

    UniValue ret(UniValue::VARR);
    for (const CNodeStats& stats : vstats) ret.push_back(PeerToJSON(stats));
    return ret;
}

// Ties each command name to its handler. The text is what clients call and has to agree with the
// name in the command table, so renaming a function here does not rename the command. Unlike
// RegisterMockTimeRPCCommand, no once_flag guards this: a second call would try to bind all nine
// names again, so it belongs in start-up and should run once.
void RegisterNetRPCCommands()
{
    BindRPCHandler("addnode", &addnode);
    BindRPCHandler("disconnectnode", &disconnectnode);
    BindRPCHandler("getconnectioncount", &getconnectioncount);
    BindRPCHandler("setnetworkactive", &setnetworkactive);
    BindRPCHandler("getnettotals", &getnettotals);
    BindRPCHandler("ping", &ping);
    BindRPCHandler("getnetworkinfo", &getnetworkinfo);
    BindRPCHandler("getaddednodeinfo", &getaddednodeinfo);
    BindRPCHandler("getpeerinfo", &getpeerinfo);
}
