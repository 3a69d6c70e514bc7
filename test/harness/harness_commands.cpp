/*
 * Turns lines of text into actions on a running node and one line of reply each. A background
 * thread collects standard input, cuts it at newlines and hands each line to a dispatcher, which
 * picks a handler by the first word; the handler's string is printed before the next line is
 * looked at, so replies come in command order. Handlers run beside the node's own threads and take
 * the lock of the shared state they read.
 */
#include "harness_commands.h"

#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/lookup.h"
#include "net/node.h"
#include "p2p/alert_store.h"
#include "p2p/node_state.h"
#include "util/time.h"

#include <univalue.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

UniValue PeerObject(CNode* pnode)
{
    UniValue peer(UniValue::VOBJ);
    peer.pushKV("id", pnode->nId);
    peer.pushKV("addr", pnode->peerAddr.ToString());
    peer.pushKV("inbound", pnode->fInbound);
    peer.pushKV("version", pnode->nPeerVersion.load());
    {
        // The string needs its lock because another thread may be writing it; the values read with
        // load() do not.
        LOCK(pnode->cs_peerStats);
        peer.pushKV("subver", pnode->strSubVersion);
    }
    peer.pushKV("startingheight", pnode->nPeerStartHeight.load());
    peer.pushKV("services", static_cast<int64_t>(pnode->nPeerServices.load()));
    peer.pushKV("relaytxes", pnode->fRelayTransactions.load());
    peer.pushKV("handshake", pnode->fHandshakeDone.load());
    peer.pushKV("disconnect", pnode->fDisconnectRequested.load());
    CNodeStateStats stats;
    // -1 marks a peer whose state lookup fails, as distinct from a real score of 0.
    peer.pushKV("banscore", GetNodeStateStats(pnode->nId, stats) ? stats.nBanScore : -1);
    return peer;
}

std::string Peers(CConnman& connman)
{
    const CNodeListCopy nodes(connman);
    UniValue peers(UniValue::VARR);
    for (CNode* pnode : nodes.Nodes()) peers.push_back(PeerObject(pnode));
    return peers.write();
}

// An empty kind means an ordinary outbound connection. A destination without a port gets the
// selected network's default one.
std::string Connect(CConnman& connman, const std::string& strDest, const std::string& strKind)
{
    if (!strKind.empty() && strKind != "feeler" && strKind != "oneshot") return "error: unknown connection kind";
    const CNetEndpoint endpoint = ParseNumericEndpoint(strDest, static_cast<uint16_t>(Params().GetDefaultPort()));
    if (!endpoint.IsValid()) return "error: not a numeric address";
    const bool fOk = connman.OpenOutboundConnection(CPeerAddress(endpoint, NODE_NETWORK), nullptr, std::nullopt,
                                                    strKind == "oneshot", strKind == "feeler");
    return fOk ? "ok" : "failed";
}

std::string Chain()
{
    // One lock spans all three reads, so height, tip and headers describe the same moment.
    LOCK(cs_main);
    UniValue chain(UniValue::VOBJ);
    chain.pushKV("height", chainActive.Height());
    chain.pushKV("tip", chainActive.Tip() ? chainActive.Tip()->GetBlockHash().GetHex() : std::string());
    chain.pushKV("headers", pindexBestHeader ? pindexBestHeader->nHeight : -1);
    return chain.write();
}

std::string Alerts()
{
    UniValue ids(UniValue::VARR);
    {
        // Released before the status text is fetched, so an alert arriving in between can show up
        // in only one of the two fields.
        LOCK(cs_mapAlerts);
        for (const auto& held : mapAlerts) ids.push_back(held.second.nID);
    }
    UniValue alerts(UniValue::VOBJ);
    alerts.pushKV("ids", ids);
    alerts.pushKV("statusbar", GetWarnings("statusbar"));
    return alerts.write();
}

} // namespace

std::string RunHarnessCommand(const std::string& strLine, CConnman& connman)
{
    std::istringstream words(strLine);
    std::string strCommand, strArg, strArg2;
    // Missing words stay empty and words after the third are ignored.
    words >> strCommand >> strArg >> strArg2;
    if (strCommand == "mocktime") {
        char* end = nullptr;
        const long long nTime = std::strtoll(strArg.c_str(), &end, 10);
        // "12x" stops the parse at 'x' and is refused; an empty argument needs its own test, since
        // there the parse also ends at '\0'.
        if (strArg.empty() || *end != '\0') return "error: mocktime takes seconds";
        SetMockTime(nTime);
        return "ok";
    }
    if (strCommand == "peers") return Peers(connman);
    if (strCommand == "connect") return Connect(connman, strArg, strArg2);
    if (strCommand == "chain") return Chain();
    if (strCommand == "alerts") return Alerts();
    return "error: unknown command \"" + strCommand + "\"";
}

// The thread starts inside the initializer list, which works because it is declared last in the
// class: connman and fStop are already set when Loop first reads them.
HarnessCommandReader::HarnessCommandReader(CConnman& connmanIn)
    : connman(connmanIn), thread([this] { Loop(); })
{
}

HarnessCommandReader::~HarnessCommandReader()
{
    fStop = true;
    thread.join();
}

void HarnessCommandReader::Loop()
{
    std::string strPending;
    char buffer[4096];
    while (!fStop) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The 100 ms timeout bounds how long an idle reader takes to notice fStop, and so how long
        // the destructor's join waits.
        if (::poll(&input, 1, 100) <= 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) return; // the test keeps no input open, or closed it
        strPending.append(buffer, static_cast<size_t>(n));
        // A read may end mid-line: "peers\ncha" answers peers and keeps "cha" until a later read
        // brings "in\n". An unfinished line at end of input is dropped.
        for (size_t pos; (pos = strPending.find('\n')) != std::string::npos;) {
            const std::string strLine = strPending.substr(0, pos);
            strPending.erase(0, pos + 1);
            const std::string strAnswer = RunHarnessCommand(strLine, connman);
            std::printf("%s\n", strAnswer.c_str());
            // Output to a pipe is block-buffered, so without the flush a test would wait for a
            // reply still held here.
            std::fflush(stdout);
        }
    }
}
