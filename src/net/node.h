// CNode: the record of one peer connection: its socket, send queue and received messages, what the
// peer told about itself, its inventory and address queues with their known-item filters, ping
// state, the kind of connection, and the reference count that keeps it alive while other threads
// use it. The connection manager owns every node and deletes it only once no reference is left.
//
// Locks, all leaf locks taken after cs_vNodes: cs_vSend (send side), cs_vProcessMsg (hand-off to
// the message handler), cs_inventory, cs_filter, cs_nRefCount, cs_hSock (the socket handle) and
// cs_peerStats (the fields a snapshot copies while other threads write them). Members marked
// atomic are read and written without a lock. The receive side (vRecvMessages) belongs to the
// socket thread alone.
#ifndef ZORVANE_NET_NODE_H
#define ZORVANE_NET_NODE_H

#include "compat/socket.h"
#include "net/bloom_filter.h"
#include "net/counted_container.h"
#include "net/endpoint.h"
#include "net/inventory.h"
#include "net/net_message.h"
#include "net/peer_address.h"
#include "net/rolling_bloom_filter.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct CNodeStats;

// A peer connection's id: handed out from 0 upward, never reused while the process runs.
using NodeId = int32_t;

// At most this many addresses wait for the next "addr" message; a further one replaces a random
// entry.
inline constexpr size_t MAX_ADDR_OUTBOX = 1000;

// What the request maps of all nodes hold together (setAskFor, mapAskFor), bounded in ask_for.cpp.
extern SharedCount g_pendingAskFor;
extern SharedCount g_scheduledAskFor;

// A received "inv" handled over several turns of the message handler: its entries, the next one to
// handle, how many were dropped so far (noted once, at its end), and what of its memory counts
// toward the receive pause (SetHeldMessageUsage).
struct PendingAnnouncements {
    std::vector<CInv> vInv;
    size_t nNext = 0;
    size_t nDropped = 0;
    uint64_t nHeldUsage = 0;

    bool empty() const { return nNext >= vInv.size(); }
};

class CNode
{
public:
    // The name is the address text ("a.b.c.d:port", "[v6]:port") when strNameIn is empty. An
    // inbound node and an outbound network node start with the one reference the node list holds;
    // the local pseudo-node (neither) starts with none. hSocketIn may be INVALID_SOCKET.
    CNode(NodeId idIn, uint64_t nOurServicesIn, int nOurStartHeightIn, SOCKET hSocketIn, const CPeerAddress& addrIn,
          const std::string& strNameIn, bool fInboundIn, bool fNetworkNodeIn);
    // Closes the socket if open; the semaphore grants go back when their members are destroyed.
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // ---- References. Take one while cs_vNodes is held by the thread that found the node.
    CNode* AddRef();
    // Asserts "nRefCount >= 0" afterwards: every AddRef is matched by exactly one Release.
    void Release();
    int GetRefCount() const;

    // ---- Serialization version of what is sent to the peer: set once, after its version message.
    // A second call is refused with an error line and keeps the first value.
    void SetSendVersion(int nVersionIn);
    // The version set, or, with an error line, INIT_PROTO_VERSION while none is.
    int GetSendVersion() const;

    // ---- Connection.
    // Logs "disconnecting peer=%d" (category "net") and closes the socket; nothing when closed.
    void CloseConnection();
    // Marks the node for the socket thread to drop, and closes its socket if open.
    void Disconnect();
    bool HasOpenSocket() const;

    // ---- Receiving (socket thread only). Cuts the bytes into messages: bytes count as received
    // before they are parsed; a header that does not parse or announces more than MAX_SIZE, or a
    // payload above MAX_MESSAGE_PAYLOAD (logged), returns false: the caller disconnects. complete
    // tells whether at least one message was completed by these bytes.
    bool ReceiveBytes(const char* pch, unsigned int nBytes, bool& complete);
    // Moves the run of complete messages at the front of vRecvMessages to vProcessMsg and pauses
    // receiving while the queued messages' memory (CNetMessage::MemoryUsage) exceeds
    // nReceiveFloodSize. The caller wakes the handler.
    void HandOffCompleteMessages(uint64_t nReceiveFloodSize);
    // Moves the first message of vProcessMsg to the end of out and updates the receive pause;
    // false when there is none. The message handler's side of the hand-off.
    bool TakeMessageToProcess(uint64_t nReceiveFloodSize, std::list<CNetMessage>& out);
    // What the node's queues hold: the messages received and not yet handled, and the bytes still
    // to send. Socket thread (it owns vRecvMessages); takes cs_vProcessMsg and cs_vSend.
    uint64_t QueuedMemoryUsage();
    // The most the processing queue held at once (MemoryUsage): what the node's leaving frees,
    // wherever the messages were freed in the end.
    uint64_t PeakQueueUsage();
    // What a message kept past its turn holds (an "inv" handled in slices; 0 once it is done)
    // counts toward the receive pause as the queued messages do. Message handler; takes
    // cs_vProcessMsg.
    void SetHeldMessageUsage(uint64_t nUsage, uint64_t nReceiveFloodSize);

    // ---- Inventory and addresses.
    // Queues the item for the next "inv", unless it is a transaction the peer is known to have.
    void PushInventory(const CInv& inv);
    void MarkInventoryKnown(const CInv& inv);
    // Queues a valid address the peer is not known to have; others are ignored.
    void OfferAddress(const CPeerAddress& addr);
    // Appends to vAddrOutbox; once it holds MAX_ADDR_OUTBOX, replaces a random entry instead.
    void QueueAddress(const CPeerAddress& addr);
    // A block the peer announced whose header request is put off.
    void QueueBlockAnnouncement(const uint256& hash);
    // Schedules a getdata request for an announced item (ask_for.cpp): due at once when no peer
    // was asked for it, else when the announcers before this one have had their few seconds. A
    // hash already pending for this peer, or a full request map (a rate-limited warning), is
    // ignored. nNowMicros is the peer clock (the wall clock without it). Message-handler thread.
    void AskFor(const CInv& inv);
    void AskFor(const CInv& inv, int64_t nNowMicros);
    // The request map is full, or holds its share of what all peers' maps may hold together once
    // they hold that much: AskFor would drop the request.
    bool IsAskForFull() const;

    // A snapshot for the RPC and the GUI. Called under cs_vNodes, so the node cannot go meanwhile;
    // takes only cs_peerStats.
    void CopyStats(CNodeStats& stats) const;

    // ---- Members, in the order of the record.
    std::atomic<uint64_t> nPeerServices{0};
    uint64_t nExpectedServices = 0; // set by the outbound connector before the node is shared

    SOCKET hSock; // cs_hSock
    mutable CCriticalSection cs_hSock;

    // Send side, cs_vSend. nSendSize counts the bytes of the queued messages not yet written whole.
    uint64_t nSendSize = 0;
    uint64_t nSendOffset = 0;           // bytes of the front message already written
    std::atomic<uint64_t> nBytesSent{0}; // written under cs_vSend
    std::deque<CDataStream> vSendQueue; // whole serialized messages
    CCriticalSection cs_vSend;

    CCriticalSection cs_vProcessMsg;
    std::list<CNetMessage> vProcessMsg; // cs_vProcessMsg
    uint64_t nProcessQueueUsage = 0;     // cs_vProcessMsg: the MemoryUsage of each message queued
    uint64_t nPeakQueueUsage = 0;        // cs_vProcessMsg: the most nProcessQueueUsage was
    uint64_t nHeldMessageUsage = 0;      // cs_vProcessMsg: its part of a message kept past its turn
    std::deque<CInv> vGetDataQueue;      // message-handler thread only
    PendingAnnouncements pendingInv;     // message-handler thread only
    std::atomic<uint64_t> nBytesRecv{0};
    std::atomic<int> nRecvVersion;

    std::atomic<int64_t> nLastSendTime{0}; // seconds; written under cs_vSend
    std::atomic<int64_t> nLastRecvTime{0}; // seconds
    int64_t nConnectTime;                  // seconds; set before the node is shared
    std::atomic<int64_t> nClockOffset{0};
    int64_t nLastWarningTime = 0;
    const CPeerAddress peerAddr;
    const std::string strName;
    CNetEndpoint localEndpoint; // cs_peerStats
    int nSkippedWarnings = 0;
    std::atomic<int> nPeerVersion{0};
    std::string strSubVersionRaw; // cs_peerStats
    std::string strSubVersion;    // cs_peerStats; the user agent with unsafe characters removed
    bool fWhitelistedPeer = false;
    std::atomic<bool> fFeelerConn{false};  // set by the outbound connector, read by the message logic
    std::atomic<bool> fOneShotConn{false};
    std::atomic<bool> fLightClient{false};
    const bool fInbound;
    const bool fNetworkNode;
    std::atomic<bool> fHandshakeDone{false};
    std::atomic<bool> fDisconnectRequested{false};
    std::atomic<bool> fRelayTransactions{false}; // written under cs_filter
    bool fMasternode = false;
    CCountingSemaphoreGrant outboundGrant;
    CCountingSemaphoreGrant masternodeGrant;
    CCriticalSection cs_filter;
    std::unique_ptr<CBloomFilter> pBloomFilter; // cs_filter; never null
    uint64_t nFilterChanges = 0;                // cs_filter: the filter loads, additions and clears the peer sent

    const NodeId nId;
    std::atomic<bool> fRecvPaused{false};
    std::atomic<bool> fSendPaused{false};
    std::map<std::string, uint64_t> mapSendBytesPerMsgCmd; // written under cs_vSend and cs_peerStats
    // Every known command and OTHER_COMMAND_KEY from the start, never another key; written by the
    // socket thread under cs_peerStats.
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd;
    mutable CCriticalSection cs_peerStats;

    uint256 hashContinueAfter;
    std::atomic<int> nPeerStartHeight{-1};
    std::vector<CPeerAddress> vAddrOutbox;
    CLazyRollingBloomFilter knownAddrFilter;
    bool fAddrRequested = false;
    std::set<uint256> setKnownAlerts; // cs_inventory: alerts sent to or accepted from the peer
    int64_t nNextAddrSendTime = 0;  // microseconds
    int64_t nNextLocalAddrTime = 0; // microseconds

    CLazyRollingBloomFilter knownInvFilter; // cs_inventory
    std::vector<CInv> vInvOutbox;       // cs_inventory
    CCriticalSection cs_inventory;
    CountedContainer<std::set<uint256>> setAskFor{g_pendingAskFor};
    CountedContainer<std::multimap<int64_t, CInv>> mapAskFor{g_scheduledAskFor};
    int64_t nNextInvSendTime = 0;               // microseconds
    std::vector<uint256> vBlocksToAnnounce;      // cs_inventory
    std::vector<uint256> vDelayedHeaderRequests; // cs_inventory
    std::atomic<int64_t> nLastBlockTime{0};
    std::atomic<int64_t> nLastTxTime{0};

    std::atomic<uint64_t> nPingNonce{0};
    std::atomic<int64_t> nPingStartMicros{0};
    std::atomic<int64_t> nPingMicros{0};
    std::atomic<int64_t> nMinPingMicros{std::numeric_limits<int64_t>::max()};
    std::atomic<bool> fPingRequested{false};

    const std::vector<unsigned char> vKeyedNetGroup;

private:
    mutable CCriticalSection cs_nRefCount;
    int nRefCount = 0;

public:
    const uint64_t nVersionNonce;
    const uint64_t nOurServices;
    const int nOurStartHeight;

private:
    std::atomic<int> nSendVersion{0};

public:
    std::list<CNetMessage> vRecvMessages; // socket thread only; all but the last are complete
};

#endif // ZORVANE_NET_NODE_H
