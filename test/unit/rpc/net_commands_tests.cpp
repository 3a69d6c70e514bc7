// The peer and connection commands against a connection manager on loopback and socketless
// peers listed by hand.
#include "rpc/net.h"

#include "chain/chain_settings.h"
#include "net/local_address.h"
#include "net/proxy.h"
#include "p2p/node_state.h"
#include "p2p/version_message.h"
#include "serialize/version.h"
#include "util/time.h"

#include "connman_rpc_fixture.h"
#include "handler_test_util.h"
#include "net/raw_peer.h"
#include "net/socket_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::KeysOf;
using Keys = std::vector<std::string>;

// Compared whole with the message that comes with code -31, so a change of even one character in
// the command's text fails the first test.
const char* const P2P_MISSING = "Error: Peer-to-peer functionality missing or disabled";

// Adds to the base fixture the undoing of process-wide settings that resetting the connection
// manager would not undo: registered local addresses and network proxies. Peers come either from
// ListNode, which needs no socket, or from a real loopback connection.
class NetCommandsTest : public ConnmanRpcTest
{
protected:
    // Googletest runs this even after a failed ASSERT ends the test body, so nothing set by one
    // test reaches the next. The base teardown comes last, once this class has undone its own
    // changes.
    void TearDown() override
    {
        for (const CNetEndpoint& local : locals) RemoveLocal(local);
        ResetProxiesForTesting();
        ConnmanRpcTest::TearDown();
    }
    // A test that calls AddLocal must push the same endpoint here, or the address stays registered
    // for the tests after it.
    std::vector<CNetEndpoint> locals;
};

// The order of checks is the point: a call with a wrong parameter count gets the help even with no
// manager, while a well-formed call gets code -31. getnetworkinfo is the exception and still
// answers.
TEST_F(NetCommandsTest, EveryCommandButTheReportNeedsTheConnectionManagerAfterItsParameterCheck)
{
    // From here on the handlers find a null pointer.
    g_connman.reset();
    struct Case {
        rpctest::Handler handler;
        const char* params;
    };
    // Each parameter list has an accepted count and accepted types, so the only thing left to fail
    // on is the absent manager.
    const Case cases[] = {
        {&addnode, R"(["n", "add"])"},     {&disconnectnode, R"(["n"])"}, {&getconnectioncount, "[]"},
        {&setnetworkactive, "[true]"},     {&getnettotals, "[]"},         {&ping, "[]"},
        {&getaddednodeinfo, "[true]"},     {&getpeerinfo, "[]"},
    };
    for (const Case& c : cases) {
        const auto failure = FailureOf(c.handler, c.params);
        EXPECT_EQ(failure.code, -31) << c.params;
        EXPECT_EQ(failure.message, P2P_MISSING) << c.params;
    }
    // A wrong parameter count still gives the help first.
    EXPECT_EQ(FailureOf(&addnode, R"(["n"])").message.rfind("addnode \"node\" \"add|remove|onetry\"\n", 0), 0u);
    // rfind with position 0 can match only at the start, which makes it a prefix test: 0 means the
    // message begins with the text, npos that it does not.
    EXPECT_EQ(FailureOf(&getpeerinfo, "[1]").message.rfind("getpeerinfo\n", 0), 0u);

    // Compared with the full answer in the last test, exactly three keys are left out here:
    // localservices, networkactive and connections.
    const UniValue info = Call(&getnetworkinfo);
    EXPECT_EQ(KeysOf(info), (Keys{"version", "subversion", "protocolversion", "localrelay", "timeoffset", "networks",
                                  "relayfee", "localaddresses", "warnings"}));
}

// Two kinds of refusal share code -1. A wrong count or an unknown addnode action gives the help,
// and a value of the wrong JSON type gives the text of the accessor that tried to read it.
TEST_F(NetCommandsTest, ParameterErrorsAnswerWithTheHelpOrTheAccessorText)
{
    struct Case {
        rpctest::Handler handler;
        const char* params;
        const char* messageStart;
    };
    // "Add" gets the help because the action is matched with its case. The numeric rows show that
    // the node and the action are both read as strings and never converted.
    const Case cases[] = {
        {&addnode, R"(["n", "add", 1])", "addnode \"node\" \"add|remove|onetry\"\n"},
        {&addnode, R"(["n", "Add"])", "addnode \"node\" \"add|remove|onetry\"\n"},
        {&addnode, R"(["n", 1])", "JSON value is not a string as expected"},
        {&addnode, R"([1, "add"])", "JSON value is not a string as expected"},
        {&disconnectnode, "[]", "disconnectnode \"node\" \n"},
        {&setnetworkactive, R"(["false"])", "JSON value is not a boolean as expected"},
        {&setnetworkactive, "[]", "setnetworkactive true|false\nDisable/enable all p2p network activity."},
        {&getaddednodeinfo, "[]", "getaddednodeinfo dummy ( \"node\" )\n"},
        {&getaddednodeinfo, R"([true, "a", "b"])", "getaddednodeinfo dummy ( \"node\" )\n"},
        {&getnettotals, "[0]", "getnettotals\n"},
        {&ping, "[0]", "ping\n"},
        {&getconnectioncount, "[0]", "getconnectioncount\n"},
        {&getnetworkinfo, "[0]", "getnetworkinfo\n"},
    };
    for (const Case& c : cases) {
        const auto failure = FailureOf(c.handler, c.params);
        EXPECT_EQ(failure.code, -1) << c.params;
        // Only the start is compared, as the help goes on after its first line for several of
        // these commands. The actual message is printed to make a mismatch readable.
        EXPECT_EQ(failure.message.rfind(c.messageStart, 0), 0u) << c.params << " gave " << failure.message;
    }
    // The switch's whole help is its two lines.
    EXPECT_EQ(FailureOf(&setnetworkactive, "[]").message,
              "setnetworkactive true|false\nDisable/enable all p2p network activity.");
}

// The steps build on each other: two names are added, read back, then removed one by one until the
// list is empty. Names are compared as plain text, with neither case nor port evened out.
TEST_F(NetCommandsTest, TheAddedNodeListByExactName)
{
    // Success is answered with null, so a refused call shows only through FailureOf.
    EXPECT_TRUE(Call(&addnode, R"(["a.example:7899", "add"])").isNull());
    EXPECT_TRUE(Call(&addnode, R"(["b.example", "add"])").isNull());
    const auto twice = FailureOf(&addnode, R"(["a.example:7899", "add"])");
    EXPECT_EQ(twice.code, -23);
    EXPECT_EQ(twice.message, "Error: Node already added");

    // The first parameter is never read, whatever its kind.
    for (const char* params : {"[true]", "[\"x\"]", "[null]"}) {
        // The entries come in the order they were added, which is why index 0 can be checked by
        // name.
        const UniValue all = Call(&getaddednodeinfo, params);
        ASSERT_EQ(all.size(), 2u) << params;
        EXPECT_EQ(all[0]["addednode"].get_str(), "a.example:7899");
        EXPECT_EQ(KeysOf(all[0]), (Keys{"addednode", "connected", "addresses"}));
        EXPECT_FALSE(all[0]["connected"].get_bool());
        EXPECT_TRUE(all[0]["addresses"].empty());
    }
    // Naming a node narrows the answer but keeps its shape: still an array, now with one entry.
    const UniValue one = Call(&getaddednodeinfo, R"([true, "b.example"])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["addednode"].get_str(), "b.example");
    // The first name differs from a listed one only in case, the second only by the missing
    // ":7899". Both must count as absent.
    for (const char* absent : {R"([true, "B.example"])", R"([true, "a.example"])"}) {
        const auto failure = FailureOf(&getaddednodeinfo, absent);
        EXPECT_EQ(failure.code, -24) << absent;
        EXPECT_EQ(failure.message, "Error: Node has not been added.");
    }

    EXPECT_TRUE(Call(&addnode, R"(["a.example:7899", "remove"])").isNull());
    // The first removal took the name out, so repeating it fails with the same -24 that a lookup
    // of an absent name gives.
    EXPECT_EQ(FailureOf(&addnode, R"(["a.example:7899", "remove"])").code, -24);
    EXPECT_TRUE(Call(&addnode, R"(["b.example", "remove"])").isNull());

    // An empty list: any name is absent, and is not even read as a string.
    EXPECT_EQ(Call(&getaddednodeinfo, "[true]").size(), 0u);
    EXPECT_EQ(FailureOf(&getaddednodeinfo, R"([true, "b.example"])").code, -24);
    // Reading 5 as a string would have failed with code -1 and the accessor text, so -24 shows
    // that the lookup ended before the parameter was read.
    EXPECT_EQ(FailureOf(&getaddednodeinfo, "[true, 5]").code, -24);
}

// Uses a real TCP connection on loopback, because the effect of onetry is the connection itself
// and not an entry in the added list.
TEST_F(NetCommandsTest, OneTryConnectsAtOnceWithoutListingTheName)
{
    nettest::LoopbackListener listener;
    // The port is part of the text, and the same string serves for connecting, listing and looking
    // up, since added names must match exactly.
    const std::string name = listener.Endpoint().ToStringIPPort();
    EXPECT_TRUE(Call(&addnode, "[\"" + name + "\", \"onetry\"]").isNull());
    const SOCKET accepted = listener.Accept(5000);
    ASSERT_NE(accepted, INVALID_SOCKET);
    // Lives until the end of the test, so the accepted socket has a holder while the connection is
    // counted and reported.
    nettest::RawPeer peer(accepted);
    // One connection exists, yet removing the name fails with -24: connecting once left nothing in
    // the added list.
    EXPECT_EQ(Call(&getconnectioncount).get_int(), 1);
    EXPECT_EQ(FailureOf(&addnode, "[\"" + name + "\", \"remove\"]").code, -24);

    // Listed afterwards, the name reports the connection that is already there.
    EXPECT_TRUE(Call(&addnode, "[\"" + name + "\", \"add\"]").isNull());
    const UniValue info = Call(&getaddednodeinfo, "[true, \"" + name + "\"]");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0]["connected"].get_bool());
    ASSERT_EQ(info[0]["addresses"].size(), 1u);
    // Comparing the written JSON fixes the key order as well as the values. The direction is
    // "outbound" because this node opened the connection.
    EXPECT_EQ(info[0]["addresses"][0].write(), "{\"address\":\"" + name + "\",\"connected\":\"outbound\"}");

    // With networking off nothing is tried.
    nettest::LoopbackListener second;
    // The call still answers null when no attempt is made, so the caller is not told. Only the
    // second listener, which accepts nothing, shows the difference.
    g_connman->SetNetworkActive(false);
    EXPECT_TRUE(Call(&addnode, "[\"" + second.Endpoint().ToStringIPPort() + "\", \"onetry\"]").isNull());
    EXPECT_EQ(second.Accept(200), INVALID_SOCKET);
}

// Both commands only mark peers here: the CNode objects stay readable afterwards, and
// fDisconnectRequested carries the result.
TEST_F(NetCommandsTest, DisconnectionAndTheNetworkSwitchMarkPeers)
{
    CNode* a = ListNode("10.0.0.1", 7899);
    // The third argument false makes this peer outbound; without it the peer is inbound, as the
    // inbound values in the getpeerinfo test show. The switch below has to mark this kind too.
    CNode* b = ListNode("10.0.0.2", 7899, false);
    EXPECT_EQ(Call(&getconnectioncount).get_int(), 2);

    const auto missing = FailureOf(&disconnectnode, R"(["10.0.0.3:7899"])");
    EXPECT_EQ(missing.code, -29);
    EXPECT_EQ(missing.message, "Node not found in connected nodes");
    // The address alone is not enough: a peer is found by its text with the port, so the same
    // address without ":7899" gives the -29 of an unknown peer.
    EXPECT_EQ(FailureOf(&disconnectnode, R"(["10.0.0.1"])").code, -29);
    EXPECT_TRUE(Call(&disconnectnode, R"(["10.0.0.1:7899"])").isNull());
    EXPECT_TRUE(a->fDisconnectRequested);
    // The match must touch one peer only. This check has to come before the switch is turned off,
    // which marks the other one as well.
    EXPECT_FALSE(b->fDisconnectRequested);

    // The answer is the state after the change, so false here means that networking is now off,
    // not that the call failed.
    EXPECT_FALSE(Call(&setnetworkactive, "[false]").get_bool());
    EXPECT_TRUE(b->fDisconnectRequested);
    EXPECT_FALSE(g_connman->GetNetworkActive());
    EXPECT_TRUE(Call(&setnetworkactive, "[true]").get_bool());
    EXPECT_TRUE(g_connman->GetNetworkActive());
}

// The three peers cover the cases that matter: handshake done, handshake not done, and handshake
// done but already marked to be disconnected.
TEST_F(NetCommandsTest, PingFlagsOnlyFullyConnectedPeers)
{
    CNode* ready = ListNode("10.0.0.1", 7899);
    CNode* handshaking = ListNode("10.0.0.2", 7899);
    CNode* leaving = ListNode("10.0.0.3", 7899);
    ready->fHandshakeDone = true;
    leaving->fHandshakeDone = true;
    leaving->fDisconnectRequested = true;

    // The command itself returns null and no timing; what it leaves behind is fPingRequested on
    // the peers that qualify.
    EXPECT_TRUE(Call(&ping).isNull());
    EXPECT_TRUE(ready->fPingRequested);
    EXPECT_FALSE(handshaking->fPingRequested);
    EXPECT_FALSE(leaving->fPingRequested);
}

// One peer keeps nearly all its defaults and the other has every optional part filled in. The two
// key lists then show which keys depend on data: the three ping keys on the ping fields, and
// banscore, synced_headers, synced_blocks and inflight on an entry in mapNodeStates.
TEST_F(NetCommandsTest, PeerInfoKeysFollowWhatIsKnownOfThePeer)
{
    CNode* fresh = ListNode("10.0.0.1", 7899);
    // Printed as 16 hexadecimal digits, so the single lowest bit becomes "0000000000000001".
    fresh->nPeerServices = NODE_NETWORK;
    CNode* known = ListNode("10.0.0.2", 17999, false);
    {
        // Guards the version text and the two per-command maps. The scope ends before getpeerinfo
        // is called, so the lock is not held across the handler.
        LOCK(known->cs_peerStats);
        known->strSubVersion = "/peer:1.0/";
        known->mapSendBytesPerMsgCmd["version"] = 120;
        known->mapSendBytesPerMsgCmd["addr"] = 31;
        known->mapSendBytesPerMsgCmd["ping"] = 0;
        known->mapRecvBytesPerMsgCmd["verack"] = 24;
    }
    // The fields hold microseconds and the report gives seconds: 1500000 becomes 1.5 and 250000
    // becomes 0.25.
    known->nPingMicros = 1500000;
    known->nMinPingMicros = 250000;
    known->nPingNonce = 7;
    // With a nonce set and a start two seconds back, the peer looks like one whose ping is still
    // unanswered, which brings in the pingwait key.
    known->nPingStartMicros = GetTimeMicroseconds() - 2000000;
    known->nPeerVersion = PROTOCOL_VERSION;
    {
        LOCK(cs_main);
        // The state is found by peer id, and cs_main must be held while the map is changed. No
        // entry is made for the first peer, so its state keys stay out.
        CNodeState& state = mapNodeStates.emplace(known->nId, CNodeState(known->strName)).first->second;
        state.nBanScore = 10;
    }

    const UniValue peers = Call(&getpeerinfo);
    ASSERT_EQ(peers.size(), 2u);

    // Never pinged, and no state: the optional keys are left out.
    EXPECT_EQ(KeysOf(peers[0]), (Keys{"id", "addr", "services", "relaytxes", "lastsend", "lastrecv", "bytessent",
                                      "bytesrecv", "conntime", "timeoffset", "version", "subver", "inbound",
                                      "startingheight", "whitelisted", "bytessent_per_msg", "bytesrecv_per_msg"}));
    EXPECT_EQ(peers[0]["id"].get_int64(), fresh->nId);
    EXPECT_EQ(peers[0]["addr"].get_str(), "10.0.0.1:7899");
    EXPECT_EQ(peers[0]["services"].get_str(), "0000000000000001");
    EXPECT_TRUE(peers[0]["inbound"].get_bool());
    EXPECT_EQ(peers[0]["bytessent_per_msg"].write(), "{}");

    EXPECT_EQ(KeysOf(peers[1]),
              (Keys{"id", "addr", "services", "relaytxes", "lastsend", "lastrecv", "bytessent", "bytesrecv", "conntime",
                    "timeoffset", "pingtime", "minping", "pingwait", "version", "subver", "inbound", "startingheight",
                    "banscore", "synced_headers", "synced_blocks", "inflight", "whitelisted", "bytessent_per_msg",
                    "bytesrecv_per_msg"}));
    const UniValue& peer = peers[1];
    EXPECT_DOUBLE_EQ(peer["pingtime"].get_real(), 1.5);
    EXPECT_DOUBLE_EQ(peer["minping"].get_real(), 0.25);
    // At least 2.0 and not equal to it, because the clock runs on between setting the start and
    // building the report.
    EXPECT_GE(peer["pingwait"].get_real(), 2.0);
    EXPECT_EQ(peer["version"].get_int(), PROTOCOL_VERSION);
    EXPECT_EQ(peer["subver"].get_str(), "/peer:1.0/");
    EXPECT_FALSE(peer["inbound"].get_bool());
    EXPECT_EQ(peer["banscore"].get_int(), 10);
    // A newly made state has no known header or block for the peer, which is reported as -1 rather
    // than by leaving the key out.
    EXPECT_EQ(peer["synced_headers"].get_int(), -1);
    EXPECT_EQ(peer["synced_blocks"].get_int(), -1);
    EXPECT_EQ(peer["inflight"].write(), "[]");
    // Counters above 0 only, in byte-wise order of the command.
    EXPECT_EQ(peer["bytessent_per_msg"].write(), "{\"addr\":31,\"version\":120}");
    EXPECT_EQ(peer["bytesrecv_per_msg"].write(), "{\"verack\":24}");
}

// Only sent bytes are charged to the budget: of a target of 1000000000, the 250 sent leave
// 999999750, and the 1000 received change nothing.
TEST_F(NetCommandsTest, TotalsAndTheUploadBudget)
{
    g_connman->RecordBytesReceived(1000);
    g_connman->RecordBytesSent(250);
    g_connman->SetUploadTarget(1000 * 1000 * 1000);

    // Taken before the call, so the reported time can be equal or later but not earlier.
    const int64_t before = GetTimeMilliseconds();
    const UniValue totals = Call(&getnettotals);
    EXPECT_EQ(KeysOf(totals), (Keys{"totalbytesrecv", "totalbytessent", "timemillis", "uploadtarget"}));
    EXPECT_EQ(totals["totalbytesrecv"].get_int64(), 1000);
    EXPECT_EQ(totals["totalbytessent"].get_int64(), 250);
    // The wall clock, not the mock time the fixture set.
    EXPECT_GE(totals["timemillis"].get_int64(), before);

    const UniValue& target = totals["uploadtarget"];
    // time_left_in_cycle is checked only for being there, as the test makes no claim about its
    // value.
    EXPECT_EQ(KeysOf(target), (Keys{"timeframe", "target", "target_reached", "serve_historical_blocks",
                                    "bytes_left_in_cycle", "time_left_in_cycle"}));
    EXPECT_EQ(target["timeframe"].get_int64(), 86400);
    EXPECT_EQ(target["target"].get_int64(), 1000 * 1000 * 1000);
    EXPECT_FALSE(target["target_reached"].get_bool());
    EXPECT_TRUE(target["serve_historical_blocks"].get_bool());
    EXPECT_EQ(target["bytes_left_in_cycle"].get_int64(), 1000 * 1000 * 1000 - 250);
}

// Sets up one proxy, one local address and one peer, each of which must turn up in its own part of
// the answer.
TEST_F(NetCommandsTest, NetworkInfoReportsNetworksProxiesAndLocalAddresses)
{
    strUserAgent = "/Zorvane Core:5.2.2/";
    // Set for onion alone, with random credentials switched on, so the ipv4 entry can show the
    // values of a network without a proxy.
    ASSERT_TRUE(SetNetworkProxy(NET_ONION, CProxySetting(CNetEndpoint(nettest::Addr("::1"), 9050), true)));
    const CNetEndpoint local(nettest::Addr("1.2.3.4"), 7899);
    ASSERT_TRUE(AddLocal(local, LOCAL_MANUAL));
    // Hands the address to TearDown for removal, right after its registration succeeded.
    locals.push_back(local);
    ListNode("10.0.0.1", 7899);

    const UniValue info = Call(&getnetworkinfo);
    // The global is cleared before the checks, so a failing ASSERT below cannot leave it set. The
    // answer holds its own copy of the text.
    strUserAgent.clear();
    EXPECT_EQ(KeysOf(info), (Keys{"version", "subversion", "protocolversion", "localservices", "localrelay",
                                  "timeoffset", "networkactive", "connections", "networks", "relayfee",
                                  "localaddresses", "warnings"}));
    EXPECT_EQ(info["version"].get_int(), 5020200);
    EXPECT_EQ(info["subversion"].get_str(), "/Zorvane Core:5.2.2/");
    EXPECT_EQ(info["protocolversion"].get_int(), 70208);
    EXPECT_EQ(info["localservices"].get_str(), "0000000000000001");
    EXPECT_TRUE(info["networkactive"].get_bool());
    EXPECT_EQ(info["connections"].get_int(), 1);
    // Written out rather than read as a double, because the eight decimals with their trailing
    // zeros are part of what is checked.
    EXPECT_EQ(info["relayfee"].write(), "0.00001000");

    const UniValue& networks = info["networks"];
    // Fatal on a mismatch, since the indexes below rely on three entries in this fixed order.
    ASSERT_EQ(networks.size(), 3u);
    const char* const names[] = {"ipv4", "ipv6", "onion"};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(KeysOf(networks[i]), (Keys{"name", "limited", "reachable", "proxy", "proxy_randomize_credentials"}));
        EXPECT_EQ(networks[i]["name"].get_str(), names[i]);
    }
    EXPECT_EQ(networks[0]["proxy"].get_str(), "");
    EXPECT_FALSE(networks[0]["proxy_randomize_credentials"].get_bool());
    // An IPv6 proxy address is put in brackets so that its own colons cannot be confused with the
    // one before the port.
    EXPECT_EQ(networks[2]["proxy"].get_str(), "[::1]:9050");
    EXPECT_TRUE(networks[2]["proxy_randomize_credentials"].get_bool());

    // The list may hold other addresses as well, so the test searches for its own. Without this
    // flag, a list lacking the address would pass unnoticed.
    bool found = false;
    for (const UniValue& entry : info["localaddresses"].getValues()) {
        EXPECT_EQ(KeysOf(entry), (Keys{"address", "port", "score"}));
        // Comes after the key check, so entries of other addresses are still checked for their
        // shape.
        if (entry["address"].get_str() != "1.2.3.4") continue;
        found = true;
        EXPECT_EQ(entry["port"].get_int(), 7899);
        EXPECT_EQ(entry["score"].get_int(), LOCAL_MANUAL);
    }
    EXPECT_TRUE(found);
}

} // namespace
