// The socket thread "net": retires and deletes nodes, waits for socket events, accepts, reads,
// writes, and drops inactive peers.
#include "net/connman.h"

#include "net/socket_errors.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include <algorithm>
#include <array>
#include <unordered_set>

// What one wait found: the listeners with a pending connection and the node sockets to read
// from and to write to.
struct CConnman::SocketEvents {
    // These point into vhListenSocket, which must not change between the wait and the accepts.
    std::vector<const ListeningSocket*> listenersReady;
    std::unordered_set<SOCKET> recv;
    std::unordered_set<SOCKET> send;
};

namespace {
// Lines any peer can cause by connecting, closing or stalling; all of them with -debug=net.
PeerLogSite removingNodeLog("ThreadSocketHandler -- removing node", "net");
PeerLogSite recvErrorLog("socket recv error", "net");
PeerLogSite sendTimeoutLog("socket sending timeout", "net");
PeerLogSite recvTimeoutLog("socket receive timeout", "net");
PeerLogSite pingTimeoutLog("ping timeout", "net");

// The result is a snapshot: another thread may close the socket right after. ReceiveFromNode and
// SocketSendData therefore check hSock again under cs_hSock.
SOCKET CurrentSocket(CNode* pnode)
{
    LOCK(pnode->cs_hSock);
    return pnode->hSock;
}
} // namespace

// Retiring comes before deleting, so a node nobody else refers to can go within one pass. Either
// false result below ends the thread.
void CConnman::ThreadSocketHandler()
{
    size_t nPrevNodeCount = 0;
    while (!netStopFlag.IsSet()) {
        RetireDisconnectedNodes();
        DeleteUnreferencedNodes();
        NotifyNodeCountChanged(nPrevNodeCount);
        SocketEvents events;
        if (!WaitForSocketEvents(events)) return;
        if (!ServiceSockets(events)) return;
    }
}

void CConnman::RetireDisconnectedNodes()
{
    LOCK(cs_vNodes);
    // Iterates over a copy because the loop erases from vNodes.
    const std::vector<CNode*> nodes = vNodes;
    for (CNode* pnode : nodes) {
        if (!pnode->fDisconnectRequested) continue;
        removingNodeLog.Log("ThreadSocketHandler -- removing node: peer=%d addr=%s nRefCount=%d fNetworkNode=%d "
                            "fInbound=%d fMasternode=%d\n",
                            pnode->nId, pnode->peerAddr.ToString(), pnode->GetRefCount(), pnode->fNetworkNode,
                            pnode->fInbound, pnode->fMasternode);
        vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
        // The slots are free again now, not when the last reference goes.
        pnode->outboundGrant.GiveBack();
        pnode->masternodeGrant.GiveBack();
        pnode->CloseConnection();
        // Gives up one reference for each role: a node with both fNetworkNode and fMasternode set
        // releases two, a plain inbound one releases one.
        if (pnode->fInbound || pnode->fNetworkNode) pnode->Release();
        if (pnode->fMasternode) pnode->Release();
        // Others, such as the message handler's list copy, may still hold references, so the node
        // is parked here until they are gone.
        vNodesDisconnected.push_back(pnode);
    }
}

void CConnman::DeleteUnreferencedNodes()
{
    // Copied because remove() below would invalidate an iterator into the list itself.
    const std::list<CNode*> retired = vNodesDisconnected;
    for (CNode* pnode : retired) {
        if (pnode->GetRefCount() > 0) continue;
        bool fUnused = false;
        {
            // Another thread may still be finishing a send or an inventory update on it.
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend.OwnsLock()) {
                TRY_LOCK(pnode->cs_inventory, lockInventory);
                // The result is carried out of the block so that both locks are released before
                // DestroyNode: the mutexes are part of the node being destroyed.
                fUnused = lockInventory.OwnsLock();
            }
        }
        if (!fUnused) continue;
        vNodesDisconnected.remove(pnode);
        // Measured before DestroyNode, while the queues can still be read.
        freedMemoryRelease.Freed(std::max(pnode->QueuedMemoryUsage(), pnode->PeakQueueUsage()));
        DestroyNode(pnode);
    }
    freedMemoryRelease.MaybeRelease(GetTimeMicroseconds());
}

void CConnman::NotifyNodeCountChanged(size_t& nPrevNodeCount)
{
    size_t nNodeCount;
    {
        LOCK(cs_vNodes);
        nNodeCount = vNodes.size();
    }
    if (nNodeCount == nPrevNodeCount) return;
    nPrevNodeCount = nNodeCount;
    // Called after cs_vNodes is released, so interface code does not run under that lock.
    if (pUiInterface) pUiInterface->NotifyNumConnectionsChanged(static_cast<int>(nNodeCount));
}

// Fills events for ServiceSockets from one poll over the listeners and nodes. False means the
// thread should stop; a timeout or a poll error still returns true.
bool CConnman::WaitForSocketEvents(SocketEvents& events)
{
    std::vector<pollfd> fds;
    for (const ListeningSocket& listener : vhListenSocket) {
        if (listener.socket != INVALID_SOCKET) fds.push_back(pollfd{listener.socket, POLLIN, 0});
    }
    // Splits the array: with two open listeners, entries 0 and 1 are theirs and nodes start at 2.
    const size_t nListeners = fds.size();
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            const SOCKET hSocket = CurrentSocket(pnode);
            if (hSocket == INVALID_SOCKET) continue;
            short requested = 0;
            {
                // A node with queued output is not read from until the peer takes it.
                TRY_LOCK(pnode->cs_vSend, lockSend);
                // If another thread holds cs_vSend the queue cannot be inspected, so the node is
                // polled for reading in this pass, unless it is paused.
                if (lockSend.OwnsLock() && !pnode->vSendQueue.empty()) requested = POLLOUT;
            }
            if (requested == 0 && !pnode->fRecvPaused) requested = POLLIN;
            // Errors and hang-ups are reported whatever is requested.
            fds.push_back(pollfd{hSocket, requested, 0});
        }
    }

    // With nothing to poll, sleeping for the same time keeps the loop from spinning.
    if (fds.empty()) return netStopFlag.SleepForMilliseconds(SOCKET_WAIT_MILLISECONDS);

    // Output queued after the array was built does not wake the poll, so the timeout limits how
    // long it can go unnoticed.
    const int nReady = poll(fds.data(), fds.size(), SOCKET_WAIT_MILLISECONDS);
    if (netStopFlag.IsSet()) return false;
    if (nReady == SOCKET_ERROR) {
        LogPrintf("socket select error %s\n", FormatSocketError(GetLastSocketError()));
        // Try every socket once more: reads that find nothing would block and are ignored.
        for (size_t i = nListeners; i < fds.size(); ++i) events.recv.insert(fds[i].fd);
        return netStopFlag.SleepForMilliseconds(SOCKET_WAIT_MILLISECONDS);
    }

    size_t nListener = 0;
    for (const ListeningSocket& listener : vhListenSocket) {
        if (listener.socket == INVALID_SOCKET) continue;
        // The index advances only for open listeners, the same ones that were added above, which
        // keeps both walks in step.
        if (fds[nListener++].revents & POLLIN) events.listenersReady.push_back(&listener);
    }
    for (size_t i = nListeners; i < fds.size(); ++i) {
        const pollfd& fd = fds[i];
        // Closed or failed sockets are read, as a read then reports the end or the error; a paused
        // node's hang-up waits until it reads again.
        const short readable = (fd.events & POLLIN) ? (POLLIN | POLLHUP | POLLERR | POLLNVAL) : (POLLERR | POLLNVAL);
        if (fd.revents & readable) events.recv.insert(fd.fd);
        // A socket polled for writing that reports POLLERR lands in both sets, while POLLHUP alone
        // puts it only in send.
        if ((fd.events & POLLOUT) && (fd.revents & (POLLOUT | POLLERR | POLLHUP))) events.send.insert(fd.fd);
    }
    return true;
}

bool CConnman::ServiceSockets(const SocketEvents& events)
{
    for (const ListeningSocket* listener : events.listenersReady) AcceptConnection(*listener);

    // The copy lets the socket work below run without holding cs_vNodes throughout.
    const CNodeListCopy nodes(*this);
    for (CNode* pnode : nodes.Nodes()) {
        if (netStopFlag.IsSet()) return false;
        const SOCKET hSocket = CurrentSocket(pnode);
        if (hSocket == INVALID_SOCKET) continue;
        if (events.recv.count(hSocket)) ReceiveFromNode(pnode);
        // The read may just have closed the socket.
        if (!pnode->HasOpenSocket()) continue;

        if (events.send.count(hSocket)) {
            size_t nBytesSent = 0;
            {
                // If the lock is busy the node is skipped rather than stalling all others; what
                // stays queued is polled for again next pass.
                TRY_LOCK(pnode->cs_vSend, lockSend);
                if (lockSend.OwnsLock()) nBytesSent = SocketSendData(pnode);
            }
            if (nBytesSent > 0) RecordBytesSent(nBytesSent);
        }

        InactivityCheck(pnode, GetTimeSeconds(), GetTimeMicroseconds());
    }
    return true;
}

void CConnman::ReceiveFromNode(CNode* pnode)
{
    // At most one chunk is read per node and pass, so a busy peer cannot hold up the rest.
    // Leftover bytes show up in a later poll.
    std::array<char, SOCKET_RECEIVE_CHUNK> buffer;
    ptrdiff_t nBytes;
    int nErr = 0;
    {
        LOCK(pnode->cs_hSock);
        if (pnode->hSock == INVALID_SOCKET) return;
        nBytes = SocketReceive(pnode->hSock, buffer.data(), buffer.size());
        // Fetched at once, before another socket call on this thread can overwrite it.
        if (nBytes < 0) nErr = GetLastSocketError();
    }
    if (nBytes > 0) {
        bool fComplete = false;
        if (!pnode->ReceiveBytes(buffer.data(), static_cast<unsigned int>(nBytes), fComplete)) pnode->Disconnect();
        RecordBytesReceived(static_cast<uint64_t>(nBytes));
        if (fComplete) {
            // Handing off comes before the wake-up, so the handler finds the messages when it
            // runs.
            pnode->HandOffCompleteMessages(nReceiveFloodSize);
            WakeMessageHandler();
        }
    } else if (nBytes == 0) {
        // Zero bytes means the peer closed its side. The log line is left out if the disconnect
        // was already requested here.
        if (!pnode->fDisconnectRequested) LogPrint("net", "socket closed\n");
        pnode->Disconnect();
    } else if (!IsTransientSocketError(nErr)) {
        if (!pnode->fDisconnectRequested) recvErrorLog.Log("socket recv error %s\n", FormatSocketError(nErr));
        pnode->Disconnect();
    }
}

void CConnman::InactivityCheck(CNode* pnode, int64_t nNow, int64_t nNowMicros)
{
    // New connections are exempt, so the zero times tested below mean silence for longer than the
    // grace period.
    if (nNow - pnode->nConnectTime <= CONNECT_GRACE_SECONDS) return;
    const int64_t nLastRecv = pnode->nLastRecvTime;
    const int64_t nLastSend = pnode->nLastSendTime;
    const int64_t nPingStart = pnode->nPingStartMicros;
    const int64_t nReceiveTimeout =
        pnode->nPeerVersion > OLD_PEER_PROTOCOL_VERSION ? TIMEOUT_INTERVAL : OLD_PEER_RECEIVE_TIMEOUT;
    if (nLastRecv == 0 || nLastSend == 0) {
        LogPrint("net", "socket no message in first 60 seconds, %d %d from %d\n", nLastRecv != 0 ? 1 : 0,
                 nLastSend != 0 ? 1 : 0, pnode->nId);
    } else if (nNow - nLastSend > TIMEOUT_INTERVAL) {
        sendTimeoutLog.Log("socket sending timeout: %is\n", nNow - nLastSend);
    } else if (nNow - nLastRecv > nReceiveTimeout) {
        recvTimeoutLog.Log("socket receive timeout: %is\n", nNow - nLastRecv);
    } else if (pnode->nPingNonce != 0 && nPingStart + TIMEOUT_INTERVAL * 1000000 < nNowMicros) {
        // A ping counts only while its nonce is non-zero. Its start is in microseconds, so the
        // interval in seconds is scaled by 1000000 to compare.
        pingTimeoutLog.Log("ping timeout: %fs\n", 0.000001 * static_cast<double>(nNowMicros - nPingStart));
    } else {
        return;
    }
    // Reached only from the branches that logged a timeout. The node is merely marked, and
    // RetireDisconnectedNodes removes it in a later pass.
    pnode->fDisconnectRequested = true;
}
