// The inbound side: listening sockets, accepting connections, and making room by eviction.
#include "net/connman.h"

#include "net/eviction.h"
#include "net/local_address.h"
#include "net/masternode_sync_state.h"
#include "net/node_signals.h"
#include "util/format.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/process_settings.h"
#include "util/translation.h"

#include <optional>

namespace {
// Any peer can cause these by connecting; all of them with -debug=net.
PeerLogSite notAcceptingLog("connection dropped: not accepting new connections", "net");
PeerLogSite bannedLog("connection dropped (banned)", "net");
PeerLogSite notSyncedLog("AcceptConnection -- masternode is not synced yet", "net");

// Logs the failure and keeps it for the caller; closes the socket when one is open.
bool BindFailure(std::string& strError, const std::string& text, SOCKET& hSocket)
{
    strError = text;
    LogPrintf("%s\n", strError);
    // The callers build the text, error code included, before this call, so closing the socket
    // cannot disturb the code that is reported.
    CloseSocket(hSocket);
    return false;
}

void SetSocketOption(SOCKET hSocket, int level, int option)
{
    const int one = 1;
    setsockopt(hSocket, level, option, &one, sizeof(one));
}
} // namespace

// Opens, binds and starts one listening socket. On failure it returns false with the reason in
// strError and the socket closed; on success strError is empty and the socket is in
// vhListenSocket, where fWhitelisted stays with it for the peers it accepts.
bool CConnman::BindListenPort(const CNetEndpoint& endpoint, std::string& strError, bool fWhitelisted)
{
    strError.clear();
    SOCKET hListenSocket = INVALID_SOCKET;

    sockaddr_storage sockaddr{};
    // Goes in as the size of the buffer and is passed on to bind as the length of the address that
    // was filled in.
    socklen_t len = sizeof(sockaddr);
    if (!endpoint.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        return BindFailure(strError,
                           FormatToString("Error: Bind address family for %s not supported", endpoint.ToString()),
                           hListenSocket);
    }

    hListenSocket = socket(sockaddr.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (hListenSocket == INVALID_SOCKET) {
        return BindFailure(strError,
                           FormatToString("Error: Couldn't open socket for incoming connections (socket returned error %s)",
                                          FormatSocketError(GetLastSocketError())),
                           hListenSocket);
    }
    // This has to come before bind to have an effect on it: a restarted node can then take its
    // port again while old connections still linger in TIME_WAIT.
    SetSocketOption(hListenSocket, SOL_SOCKET, SO_REUSEADDR);
    SetSocketOption(hListenSocket, IPPROTO_TCP, TCP_NODELAY);

    // A pending connection can vanish before accept is called; on a blocking listener that call
    // would then wait for the next one.
    if (!SetSocketNonBlocking(hListenSocket, true)) {
        return BindFailure(strError,
                           FormatToString("BindListenPort: Setting listening socket to non-blocking failed, error %s",
                                          FormatSocketError(GetLastSocketError())),
                           hListenSocket);
    }

    // An IPv6 listener takes no IPv4-mapped peers: those come through an IPv4 listener of their own.
    if (endpoint.IsIPv6()) SetSocketOption(hListenSocket, IPPROTO_IPV6, IPV6_V6ONLY);

    if (bind(hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == SOCKET_ERROR) {
        // Read at once, since the formatting and translation calls below could overwrite the last
        // error.
        const int nErr = GetLastSocketError();
        const std::string text =
            nErr == EADDRINUSE
                ? FormatToString(TranslateText("Unable to bind to %s on this computer. Zorvane Core is probably already running."),
                                 endpoint.ToString())
                : FormatToString(TranslateText("Unable to bind to %s on this computer (bind returned error %s)"),
                                 endpoint.ToString(), FormatSocketError(nErr));
        return BindFailure(strError, text, hListenSocket);
    }
    LogPrintf("Bound to %s\n", endpoint.ToString());

    if (listen(hListenSocket, SOMAXCONN) == SOCKET_ERROR) {
        return BindFailure(strError,
                           FormatToString(TranslateText("Error: Listening for incoming connections failed (listen returned error %s)"),
                                          FormatSocketError(GetLastSocketError())),
                           hListenSocket);
    }

    // Reached only once listen has succeeded, so the list holds no half-opened sockets.
    vhListenSocket.push_back(ListeningSocket{hListenSocket, fWhitelisted});
    // A whitelisted listener is not added as a local address, nor is one that is not routable or
    // that was bound with discovery off.
    if (endpoint.IsRoutable() && fDiscoverEnabled && !fWhitelisted) AddLocal(endpoint, LOCAL_BIND);
    return true;
}

// Takes one pending connection from the listener and either turns it into an inbound node or drops
// it. The checks run before the node is created, so a refused peer costs no CNode and no node id.
void CConnman::AcceptConnection(const ListeningSocket& listener)
{
    sockaddr_storage sockaddr{};
    socklen_t len = sizeof(sockaddr);
    SOCKET hSocket = accept(listener.socket, reinterpret_cast<struct sockaddr*>(&sockaddr), &len);
    // Kept now because the calls before the check below could replace the last error.
    const int nAcceptError = hSocket == INVALID_SOCKET ? GetLastSocketError() : 0;

    CPeerAddress addr;
    if (hSocket != INVALID_SOCKET && !addr.SetSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr))) {
        LogPrintf("Warning: Unknown socket family\n");
    }
    // Either source is enough: the listener the peer came in through or its own address.
    const bool fWhitelisted = listener.whitelisted || whitelist.IsWhitelisted(addr);

    // Counted before the new peer joins vNodes, so this is the number of inbound peers besides it.
    int nInbound = 0;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            if (pnode->fInbound) ++nInbound;
        }
    }

    if (hSocket == INVALID_SOCKET) {
        // These two codes only mean that no connection is waiting, so they are not logged.
        if (nAcceptError != EWOULDBLOCK && nAcceptError != EAGAIN) {
            LogPrintf("socket error accept failed: %s\n", FormatSocketError(nAcceptError));
        }
        return;
    }

    if (!fNetworkActive) {
        notAcceptingLog.Log("connection from %s dropped: not accepting new connections\n", addr.ToString());
        CloseSocket(hSocket);
        return;
    }

    SetSocketOption(hSocket, IPPROTO_TCP, TCP_NODELAY);
    // Accepted sockets do not take the listener's non-blocking mode here; the socket thread must
    // never block on one peer.
    if (!SetSocketNonBlocking(hSocket, true)) {
        LogPrintf("connection from %s dropped: setting the socket to non-blocking failed, error %s\n", addr.ToString(),
                  FormatSocketError(GetLastSocketError()));
        return;
    }

    // Whitelisting overrides a ban, so a whitelisted peer gets in even when its address is on the
    // ban list.
    if (!fWhitelisted && banList.IsBanned(addr)) {
        bannedLog.Log("connection from %s dropped (banned)\n", addr.ToString());
        CloseSocket(hSocket);
        return;
    }

    // Outbound and feeler slots are set aside from the total. With nMaxConnections 125,
    // nMaxOutbound 8 and nMaxFeeler 1, inbound peers get 125 - 9 = 116 slots, and the connection
    // that finds 116 already there needs an eviction.
    if (nInbound >= nMaxConnections - (nMaxOutbound + nMaxFeeler)) {
        if (!AttemptToEvictConnection()) {
            LogPrint("net", "failed to find an eviction candidate - connection dropped (full)\n");
            CloseSocket(hSocket);
            return;
        }
    }

    // Applies to whitelisted peers as well; a node not in masternode mode accepts inbound peers
    // whatever its sync state.
    if (fMasternodeMode && !IsMasternodeSyncFinished()) {
        notSyncedLog.Log("AcceptConnection -- masternode is not synced yet, skipping inbound connection attempt\n");
        CloseSocket(hSocket);
        return;
    }

    // Owned by the node list from here on; DestroyNode deletes it.
    CNode* pnode = new CNode(NextNodeId(), nLocalServices, GetBestHeight(), hSocket, addr, "", true, false);
    pnode->fWhitelistedPeer = fWhitelisted;
    // Runs before the node is put in vNodes and outside cs_vNodes, so code that walks the list
    // meets only nodes that have been initialized.
    GetNodeSignals().InitializeNode(pnode, *this);
    LogPrint("net", "connection from %s accepted\n", addr.ToString());
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
}

// Marks one inbound peer for disconnection to make room for a new one. False means that no peer
// could be chosen or that the chosen one has already left the list, and the caller then drops the
// new connection.
bool CConnman::AttemptToEvictConnection()
{
    CEvictionCandidateList candidates;
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            // Outbound and whitelisted peers are never candidates. A peer already asked to
            // disconnect is passed over too, since choosing it again would free no further slot.
            if (!pnode->fInbound || pnode->fWhitelistedPeer || pnode->fDisconnectRequested) continue;
            candidates.push_back(MakeEvictionCandidate(pnode));
        }
    }
    // The choice is made with cs_vNodes released, so the victim is carried as an id, not as a
    // pointer that might be deleted meanwhile, and is looked up again under the lock.
    const std::optional<NodeId> victim = SelectNodeToEvict(std::move(candidates));
    if (!victim) return false;

    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (pnode->nId == *victim) {
            // Only a request: the node stays in vNodes for now and still counts as inbound, so the
            // number of inbound peers can pass the limit for a while.
            pnode->fDisconnectRequested = true;
            return true;
        }
    }
    return false; // it went meanwhile
}
