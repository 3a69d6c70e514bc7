// CConnman: the connection manager, owner of every peer connection. This header holds its options
// with the per-node buffer limits, the node list, the message builder and writer
// (connman_messages.cpp) and the traffic totals with the upload target (connman_traffic.cpp).
// Not copyable; one instance serves the node.
//
// Lock order: cs_vNodes before any lock of a node. The traffic totals have leaf locks of their own,
// taken only after a node's cs_vSend is released.
#ifndef ZORVANE_NET_CONNMAN_H
#define ZORVANE_NET_CONNMAN_H

#include "net/node.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CNodeStats;

class CClientUIInterface;

// What the start-up sequence passes to the connection manager.
struct CConnmanOptions {
    uint64_t nLocalServices = 0;
    uint64_t nRelevantServices = 0;
    int nMaxConnections = 0;
    int nMaxOutbound = 0;
    int nMaxFeeler = 0;
    int nBestHeight = 0;
    CClientUIInterface* uiInterface = nullptr;
    // Per node: queued send bytes above which the node's sending pauses, and queued received
    // bytes above which its receiving pauses.
    unsigned int nSendBufferSize = 0;
    unsigned int nReceiveFloodSize = 0;
};

class CConnman
{
public:
    CConnman();
    CConnman(const CConnman&) = delete;
    CConnman& operator=(const CConnman&) = delete;

    // The first step of starting: zeroes the byte totals, the upload cycle and target, sets the
    // upload timeframe to one day, and copies the options (the outbound limit at most the
    // connection limit). Before any thread runs.
    void ApplyOptions(const CConnmanOptions& options);

    unsigned int GetSendBufferSize() const { return nSendBufferSize; }
    unsigned int GetReceiveFloodSize() const { return nReceiveFloodSize; }

    // ---- Messages to a peer. Every message is built by SendMsg, or by the three steps it takes.

    // A network stream of version nVersion | flags holding a header with the command (at most 12
    // characters are kept), size 0 and checksum 0. Version 0 means the node's send version (with
    // an error line, INIT_PROTO_VERSION while it is unset).
    CDataStream StartMessage(CNode* pnode, int nVersion, int flags, const std::string& sCommand) const;
    // Fills in the payload size and checksum. Asserts that the stream holds a header.
    static void SealMessage(CDataStream& strm);
    // Queues the sealed message on the node (an empty stream is ignored, a node whose socket is
    // closed drops it), pauses the node's sending when its queue exceeds the send buffer size,
    // and writes at once, on the caller's thread, when the queue was empty. The stream itself is
    // queued, so a moved-in message is never copied. Takes cs_vSend.
    void QueueMessage(CNode* pnode, CDataStream strm, const std::string& sCommand);
    // StartMessage, the payload items serialized in order (a CDataStream item as its bytes,
    // unchanged), SealMessage, QueueMessage.
    template <typename... Args>
    void SendMsg(CNode* pnode, int nVersion, int flags, const std::string& sCommand, const Args&... args)
    {
        CDataStream msg = StartMessage(pnode, nVersion, flags, sCommand);
        (AppendPayloadItem(msg, args), ...);
        SealMessage(msg);
        QueueMessage(pnode, std::move(msg), sCommand);
    }
    // Writes queued messages to the socket until it takes no more; returns the bytes written. A
    // send error other than a transient one is logged and marks the node for disconnection.
    // Requires the node's cs_vSend; the caller records a non-zero result with RecordBytesSent.
    size_t SocketSendData(CNode* pnode) const;

    // The node exists, finished its handshake and is not marked for disconnection.
    static bool IsNodeFullyConnected(const CNode* pnode);
    // One snapshot per node of the list, in list order. Takes cs_vNodes.
    void CollectNodeStats(std::vector<CNodeStats>& vstats) const;

    // ---- Traffic totals and the upload target. Each takes the lock of the totals it touches;
    // the getters return a snapshot. Any thread.

    void RecordBytesReceived(uint64_t bytes);
    // Adds to the sent total and to the current upload cycle; the first bytes sent more than a
    // timeframe after the cycle began start a new cycle.
    void RecordBytesSent(uint64_t bytes);

    // Bytes allowed per cycle, 0 for no limit. A limit below two blocks per ten minutes of the
    // timeframe is kept, with a log line that it will be overshot.
    void SetUploadTarget(uint64_t limit);
    uint64_t UploadTarget() const;
    // A changed length restarts the current cycle now.
    void SetUploadTargetTimeframe(uint64_t seconds);
    uint64_t UploadTargetTimeframe() const;

    // 0 without a target; the whole timeframe before the first byte is sent; else the seconds
    // until the cycle ends (0 once it has).
    uint64_t UploadCycleTimeLeft() const;
    // 0 without a target or once it is reached; else what the cycle may still send.
    uint64_t UploadBytesLeft() const;
    // Without a target false. Otherwise, for an old block (fHistoricalBlockServingLimit), whether
    // the cycle's bytes have eaten into the reserve kept for new blocks (one largest block per ten
    // minutes left); for anything else, whether the cycle's bytes reached the target.
    bool IsUploadTargetReached(bool fHistoricalBlockServingLimit) const;

    uint64_t TotalBytesReceived() const;
    uint64_t TotalBytesSent() const;

    // The node list. The manager owns the nodes; code that walks the list holds cs_vNodes.
    std::vector<CNode*> vNodes;
    mutable CCriticalSection cs_vNodes;

private:
    template <typename T>
    static void AppendPayloadItem(CDataStream& msg, const T& item)
    {
        msg << item;
    }
    static void AppendPayloadItem(CDataStream& msg, const CDataStream& bytes) { msg.write(bytes.data(), bytes.size()); }

    mutable CCriticalSection cs_totalBytesRecv;
    mutable CCriticalSection cs_totalBytesSent;
    uint64_t nTotalBytesRecv = 0;     // cs_totalBytesRecv
    uint64_t nTotalBytesSent = 0;     // cs_totalBytesSent, as the four below
    uint64_t nUploadCycleBytes = 0;
    uint64_t nUploadCycleStart = 0;   // seconds; 0 before the first cycle
    uint64_t nUploadTarget = 0;       // bytes per cycle; 0 for none
    uint64_t nUploadTimeframe;        // seconds

    unsigned int nSendBufferSize = 0;
    unsigned int nReceiveFloodSize = 0;

    uint64_t nLocalServices = 0;
    uint64_t nRelevantServices = 0;
    int nMaxConnections = 0;
    int nMaxOutbound = 0;
    int nMaxFeeler = 0;
    std::atomic<int> nBestHeight{0};
    CClientUIInterface* pUiInterface = nullptr;
};

#endif // ZORVANE_NET_CONNMAN_H
