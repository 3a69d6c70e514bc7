// CConnman: the connection manager, owner of every peer connection and of the threads that serve
// them. This header holds its options, start and stop (connman.cpp), the socket thread
// (connman_sockets.cpp), the message handler (connman_msghand.cpp), the node list's lookups
// (connman_nodes.cpp), the listening sockets and inbound connections (connman_listen.cpp), the
// outbound threads (connman_outbound.cpp), outbound connects and one-shots (connman_connect.cpp),
// the added-node list (connman_added_nodes.cpp), the address manager's pass-throughs
// (connman_addresses.cpp), the relay of transactions and inventory
// (connman_relay.cpp), the message builder and writer (connman_messages.cpp) and the traffic
// totals with the upload target (connman_traffic.cpp). Not copyable; one instance, g_connman,
// serves the node.
//
// Nodes live by reference counts: the node list holds one per node, and code that uses nodes
// outside cs_vNodes takes a copy of the list with a reference on each (CopyNodeList, then
// ReleaseNodeList). Only the socket thread deletes a retired node, once no reference is left.
//
// Lock order: cs_vNodes before any lock of a node. The traffic totals have leaf locks of their own,
// taken only after a node's cs_vSend is released. cs_vOneShots and cs_vAddedNodes are leaf locks,
// and no lock is held while a connection is made. The socket thread and the message handler take
// a node's cs_vSend only by try-lock.
#ifndef ZORVANE_NET_CONNMAN_H
#define ZORVANE_NET_CONNMAN_H

#include "compat/memory_release.h"
#include "compat/socket.h"
#include "net/addrman.h"
#include "net/ban_list.h"
#include "net/endpoint.h"
#include "net/freed_memory_release.h"
#include "net/inventory.h"
#include "net/netaddress.h"
#include "net/node.h"
#include "net/subnet.h"
#include "net/whitelist.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CNodeStats;

class CClientUIInterface;
class CScheduler;
class CTransaction;

// The socket thread's longest wait for socket events, and the most it reads of a peer per call.
inline constexpr int SOCKET_WAIT_MILLISECONDS = 50;
inline constexpr size_t SOCKET_RECEIVE_CHUNK = 65536;
// The message handler's longest sleep when no node has work.
inline constexpr int MESSAGE_HANDLER_WAIT_MILLISECONDS = 100;
// Its first sleep after a pass that put off a peer's send step for a busy lock; it doubles with
// each such pass in a row, up to the longest sleep.
inline constexpr int MESSAGE_HANDLER_RETRY_MILLISECONDS = 1;

// The handler's sleep after a pass, given the sleep after the pass before (nPreviousMillis, 0 for
// a first pass): the longest after a pass that put nothing off; after one that did,
// MESSAGE_HANDLER_RETRY_MILLISECONDS when the pass before put nothing off, else twice the sleep
// before, at most the longest. fPreviousPutOff: whether the pass before put a send step off.
int NextMessageHandlerWaitMillis(int nPreviousMillis, bool fPreviousPutOff, bool fSendPutOff);
// Connections that fetch masternode announcements.
inline constexpr int MAX_MASTERNODE_CONNECTIONS = 20;
// How often the address and ban lists are written.
inline constexpr int64_t NETWORK_DATA_SAVE_INTERVAL = 15 * 60;
// Inactivity: the grace period of a new connection, the silence allowed in either direction (a
// peer below the newer protocol gets longer to send), and the time a ping may go unanswered.
inline constexpr int64_t CONNECT_GRACE_SECONDS = 60;
inline constexpr int64_t TIMEOUT_INTERVAL = 20 * 60;
inline constexpr int64_t OLD_PEER_RECEIVE_TIMEOUT = 90 * 60;
inline constexpr int OLD_PEER_PROTOCOL_VERSION = 60000;
// Defaults of "-maxconnections", "-maxsendbuffer" (kB) and "-maxreceivebuffer" (kB), and "-dnsseed".
inline constexpr int DEFAULT_MAX_PEER_CONNECTIONS = 125;
inline constexpr unsigned int DEFAULT_MAXSENDBUFFER = 1000;
inline constexpr unsigned int DEFAULT_MAXRECEIVEBUFFER = 5000;
inline constexpr bool DEFAULT_DNSSEED = true;
// Default of "-forcednsseed": ask the DNS seeds even when addresses are known.
inline constexpr bool DEFAULT_FORCEDNSSEED = false;
// The length of an upload cycle until the target's timeframe is set.
inline constexpr uint64_t DEFAULT_UPLOAD_TIMEFRAME = 24 * 60 * 60;

// The directions CountNodes counts.
enum NumConnections {
    CONNECTIONS_NONE = 0,
    CONNECTIONS_IN = (1U << 0),
    CONNECTIONS_OUT = (1U << 1),
    CONNECTIONS_ALL = (CONNECTIONS_IN | CONNECTIONS_OUT),
};

// One socket the node listens on.
struct ListeningSocket {
    SOCKET socket;
    bool whitelisted; // peers accepted here are whitelisted
};

// One row of the added-node report.
struct AddedNodeInfo {
    std::string strDestination;   // as stored in the added-node list
    CNetEndpoint connectedEndpoint; // of the matching connection; unset when not connected
    bool fConnected = false;
    bool fInbound = false;
};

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
    // Node conditions of ForNodeById and ForNodeByAddress.
    using NodeCondition = std::function<bool(const CNode*)>;
    using NodeFunction = std::function<bool(CNode*)>;
    // The default: the handshake is done and the node is not marked for disconnection.
    struct CFullyConnectedOnly {
        bool operator()(const CNode* pnode) const { return IsNodeFullyConnected(pnode); }
    };
    struct CAllNodes {
        bool operator()(const CNode*) const { return true; }
    };

    CConnman();
    // Interrupts and stops; a thread still running afterwards ends the process.
    ~CConnman();
    CConnman(const CConnman&) = delete;
    CConnman& operator=(const CConnman&) = delete;

    // ---- Life cycle: constructed, started, interrupted, stopped (again from the destructor).

    // Applies the options, reads "peers.dat" and "banlist.dat" (an unreadable file starts empty
    // and is written anew at once), creates the outbound semaphores and the local pseudo-node,
    // replaces the added-node list with the "-addnode" values, starts the threads "net",
    // "dnsseed" (when "-dnsseed" is on), "addcon", "opencon", "mnbcon" and "msghand", and
    // schedules SaveNetworkData every 15 minutes. Always true. Not while running.
    bool Start(CScheduler& scheduler, const CConnmanOptions& options);
    // Raises the stop flags and wakes every waiting thread; returns at once. Any thread.
    void Interrupt();
    // After Interrupt: joins the threads, writes the two files when they were read, closes every
    // socket and destroys every node, referenced or not. A second call finds nothing to do.
    void Stop();

    // The first step of starting: zeroes the byte totals, the upload cycle and target, sets the
    // upload timeframe to one day, and copies the options (the outbound limit at most the
    // connection limit). Before any thread runs.
    void ApplyOptions(const CConnmanOptions& options);

    // Switching networking off marks every node for disconnection and closes its socket; while it
    // is off no connection is accepted or made. The user interface hears of the new state either
    // way, also when it did not change. Any thread.
    void SetNetworkActive(bool fActive);
    bool GetNetworkActive() const { return fNetworkActive; }

    // Raises FinalizeNode (recording the connection time in the address manager when a handler
    // asks for it) and deletes the node. pnode must not be null (assertion). Socket thread and
    // Stop only.
    void DestroyNode(CNode* pnode);

    // Wakes the message handler (new messages to process). Any thread.
    void WakeMessageHandler();

    // ---- The node list. Lookups take cs_vNodes for their duration and return the node without
    // a reference: a caller that keeps using it afterwards takes CopyNodeList instead.

    CNode* FindNode(const CNetAddress& address);
    CNode* FindNode(const CNetSubnet& subnet);
    // The node whose name is exactly strName.
    CNode* FindNode(const std::string& strName);
    // Address and port.
    CNode* FindNode(const CNetEndpoint& endpoint);
    // Nodes in the list of the directions given; the local pseudo-node is in no list.
    size_t CountNodes(NumConnections flags) const;
    // Mark the first node of that name, or the node of that id, for disconnection; false when
    // there is none.
    bool DisconnectNodeByName(const std::string& strName);
    bool DisconnectNodeById(NodeId id);
    // func's result for the first node with the endpoint (or the id) when cond holds for it, else
    // false. Both run under cs_vNodes.
    bool ForNodeByAddress(const CNetEndpoint& endpoint, const NodeCondition& cond, const NodeFunction& func);
    bool ForNodeByAddress(const CNetEndpoint& endpoint, const NodeFunction& func);
    bool ForNodeById(NodeId id, const NodeCondition& cond, const NodeFunction& func);
    bool ForNodeById(NodeId id, const NodeFunction& func);
    // Every node of the list with a reference taken; give it back with ReleaseNodeList.
    std::vector<CNode*> CopyNodeList() const;
    static void ReleaseNodeList(const std::vector<CNode*>& nodes);

    // ---- The address manager, the ban list and the whitelist. The ban list marks the peers of
    // a new ban for disconnection and tells the user interface of every change through hooks the
    // constructor installs. Each is thread-safe on its own.
    CAddrMan& AddrMan() { return addrman; }
    CBanList& BanList() { return banList; }
    CWhitelist& Whitelist() { return whitelist; }

    uint64_t GetLocalServices() const { return nLocalServices; }
    void SetBestHeight(int height) { nBestHeight = height; }
    int GetBestHeight() const { return nBestHeight; }
    // The next id (atomic post-increment).
    NodeId NextNodeId() { return nNextNodeId++; }

    // ---- Outbound connections (connman_connect.cpp). None holds a lock while it connects.

    // Connects to destination when one is given (a host name or "host:port", the network's
    // default port when it names none; addrConnect takes the endpoint it resolves to), else to
    // addrConnect, and lists the new outbound node. A node already connected to that endpoint is
    // returned instead; with fMasternode it is marked as a masternode connection, which carries
    // one more reference, once. Null when networking is off, when addrConnect without a name is one
    // of our own addresses (unless fMasternode), or when the connect fails; every attempt but one
    // that could not reach the proxy is recorded in the address manager. Blocks for up to the
    // connect time-out. The node comes without a reference, as from FindNode. Any thread.
    CNode* ConnectToNode(CPeerAddress addrConnect, const std::optional<std::string>& destination = std::nullopt,
                         bool fMasternode = false);
    // ConnectToNode guarded: false when interrupted or networking is off; with a name, when a node
    // of that name exists; without, when addrConnect is ours, banned, or already connected by
    // address or by its "ip:port" name. On success the grant, when given, moves into the node,
    // which is marked one-shot or feeler as asked; true also when the connect found an existing
    // node. Any thread.
    bool OpenOutboundConnection(const CPeerAddress& addrConnect, CCountingSemaphoreGrant* grantOutbound = nullptr,
                                const std::optional<std::string>& destination = std::nullopt, bool fOneShot = false,
                                bool fFeeler = false);
    // Queues a destination to connect to once ("-seednode", DNS seeds behind a name proxy).
    void AddOneShot(const std::string& strDest);
    // Takes the first queued destination and connects to it with an outbound slot; when no slot is
    // free it is dropped, when the connect fails it is queued again at the back. After Start.
    void ConnectOneShot();
    // False when an outbound node that has not finished its handshake sent nNonce in its version
    // message, that is when the peer that sent it is this node itself. Takes cs_vNodes.
    bool IsForeignNonce(uint64_t nNonce) const;

    // ---- The added-node list ("-addnode" and the addnode request), kept connected by "addcon"
    // (connman_added_nodes.cpp). Takes cs_vAddedNodes.

    // False, adding nothing, when the same text is listed.
    bool AddAddedNode(const std::string& strNode);
    // Removes the first entry of that text; false when there is none. A connection stays open.
    bool RemoveAddedNode(const std::string& strNode);
    // One row per entry, in list order: a numeric entry (default port when it names none) matches
    // a node with that endpoint, any other a node whose name is exactly the entry. Takes
    // cs_vAddedNodes, then cs_vNodes.
    std::vector<AddedNodeInfo> CollectAddedNodeInfo() const;

    // ---- The address manager, for the peer logic (connman_addresses.cpp); each call holds the
    // manager's lock for its duration.

    // True when the address (any of them) was new to the manager.
    bool AddNewAddress(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty = 0);
    bool AddNewAddresses(const std::vector<CPeerAddress>& vAddr, const CNetAddress& source, int64_t nTimePenalty = 0);
    void SetServices(const CNetEndpoint& addr, uint64_t nServices);
    // The connection completed its handshake, at the network-adjusted time.
    void MarkGood(const CNetEndpoint& addr);
    // A random sample for a peer's request for addresses.
    std::vector<CPeerAddress> GetAddresses();
    size_t GetAddressCount() const;

    // ---- Listening and inbound connections.

    // Listens on endpoint (non-blocking, TCP_NODELAY, address reuse; an IPv6 socket takes no IPv4
    // peers); peers accepted there are whitelisted when fWhitelisted. A routable endpoint that is
    // not whitelisted joins the local addresses when discovery is on. False with the reason in
    // strError (also logged) and no socket left open. Before Start.
    bool BindListenPort(const CNetEndpoint& endpoint, std::string& strError, bool fWhitelisted = false);
    // Marks one inbound peer for disconnection to make room (not a whitelisted, outbound or
    // already disconnecting one); false when none may go. Called when the inbound slots are full.
    bool AttemptToEvictConnection();

    // ---- Relay (process-wide relay map, see relay_map.h).

    // Relays the transaction, or the richer payload the mixing layer or SwiftLock holds for it.
    void RelayTx(const CTransaction& tx);
    // Keeps payload 15 minutes for getdata answers and queues the item (MSG_NXTX, MSG_TXLOCK_REQUEST
    // or MSG_TX, as the layers above hold it) to every node that relays transactions and whose
    // filter matches. Takes cs_vNodes, then each node's cs_filter and cs_inventory.
    void RelayTxPayload(const CTransaction& tx, const CDataStream& payload);
    // Queues the item to every node of at least nMinProtoVersion. Takes cs_vNodes.
    void RelayInventory(const CInv& inv, int nMinProtoVersion);

    unsigned int GetSendBufferSize() const { return nSendBufferSize; }
    unsigned int GetReceiveFloodSize() const { return nReceiveFloodSize; }
    // Counts the memory of a handled message toward the socket thread's next release of freed
    // memory: a burst of large messages from peers that stay would otherwise stay resident. Any
    // thread.
    void NoteFreedMessageMemory(uint64_t nBytes) { freedMemoryRelease.Freed(nBytes); }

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
    // Under cs_vNodes: the version nonces of outbound nodes that may have sent their version but are
    // not in vNodes yet, so that a connection to ourselves is told apart however fast it answers.
    std::set<uint64_t> setConnectingNonces;

    // Inactivity rules of a connected node at nNow (seconds, mock time) and nNowMicros: no
    // message in the grace period, a long send or receive silence, an unanswered ping. Logs the
    // reason and marks the node. Socket thread; public for its tests.
    static void InactivityCheck(CNode* pnode, int64_t nNow, int64_t nNowMicros);

private:
    // The socket thread's parts, in the order of a pass.
    void ThreadSocketHandler();
    // Moves marked nodes out of the list (giving back their grants and the list's references)
    // and deletes the retired ones nobody holds any more.
    void RetireDisconnectedNodes();
    void DeleteUnreferencedNodes();
    void NotifyNodeCountChanged(size_t& nPrevNodeCount);
    // Waits for socket events; false when the thread must end.
    struct SocketEvents;
    bool WaitForSocketEvents(SocketEvents& events);
    // Accepts, reads, writes and checks inactivity; false when the thread must end.
    bool ServiceSockets(const SocketEvents& events);
    // One read from the node's socket into its messages.
    void ReceiveFromNode(CNode* pnode);
    // Admits one pending connection of the listener as an inbound node, or closes it.
    void AcceptConnection(const ListeningSocket& listener);

    void ThreadMessageHandler();

    // The outbound threads (connman_outbound.cpp).
    void ThreadDNSAddressSeed();
    void ThreadOpenAddedConnections();
    void ThreadOpenConnections();
    void ThreadMnbRequestConnections();
    // "opencon" with "-connect": the listed destinations only, pass after pass.
    void OpenFixedConnections(const std::vector<std::string>& vConnect);
    // "opencon" without: the fixed seeds once the address manager stays empty for a minute.
    void AddFixedSeedsIfNeeded(int64_t nStartSeconds);
    // The network groups of the outbound nodes that are not masternode connections; their count.
    int CollectOutboundGroups(std::set<std::vector<unsigned char>>& groups) const;

    // ConnectToNode with a reference on the node returned, which the caller gives back.
    CNode* ConnectToNodeReferenced(CPeerAddress addrConnect, const std::optional<std::string>& destination,
                                   bool fMasternode);
    // Under cs_vNodes: the connected node with endpoint, marked as a masternode connection when
    // asked, with a reference for the caller; null when there is none.
    CNode* ReferenceConnectedNode(const CNetEndpoint& endpoint, bool fMasternode);

    void StartThread(std::thread& thread, const char* name, void (CConnman::*body)());
    // SaveAddresses, then SaveBanList.
    void SaveNetworkData();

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
    uint64_t nUploadTimeframe = DEFAULT_UPLOAD_TIMEFRAME; // seconds

    unsigned int nSendBufferSize = 0;
    unsigned int nReceiveFloodSize = 0;
    // Socket thread: gives the queues of deleted nodes, and the handled messages, back to the
    // system.
    FreedMemoryRelease freedMemoryRelease{FreedMemoryRelease::DEFAULT_MIN_BYTES,
                                          FreedMemoryRelease::DEFAULT_MIN_INTERVAL_MICROS, ReleaseFreedMemory};

    uint64_t nLocalServices = 0;
    uint64_t nRelevantServices = 0;
    int nMaxConnections = 0;
    int nMaxOutbound = 0;
    int nMaxFeeler = 0;
    std::atomic<int> nBestHeight{0};
    CClientUIInterface* pUiInterface = nullptr;

    std::vector<ListeningSocket> vhListenSocket;
    std::atomic<bool> fNetworkActive{true};
    CWhitelist whitelist;
    CBanList banList;
    // "peers.dat" and "banlist.dat" were read by Start: Stop writes them back only then.
    bool fAddressFilesLoaded = false;
    CAddrMan addrman;

    CCriticalSection cs_vOneShots;
    std::deque<std::string> vOneShots; // cs_vOneShots
    mutable CCriticalSection cs_vAddedNodes;
    std::vector<std::string> vAddedNodes; // cs_vAddedNodes

    std::list<CNode*> vNodesDisconnected; // retired, waiting for their last reference; socket thread
    std::atomic<NodeId> nNextNodeId{0};

    std::unique_ptr<CCountingSemaphore> semOutbound;
    std::unique_ptr<CCountingSemaphore> semMasternodeOutbound;

    // The message handler's wake-up: fMsgHandlerWake under mutexMsgHandler.
    bool fMsgHandlerWake = false;
    std::condition_variable condMsgHandler;
    std::mutex mutexMsgHandler;
    std::atomic<bool> fInterruptMsgHandler{false};

    // Raised by Interrupt: ends the sleeps and passes of the network threads.
    CThreadStopFlag netStopFlag;

    std::thread thrDnsSeed;
    std::thread thrSocketHandler;
    std::thread thrAddedConnections;
    std::thread thrOpenConnections;
    std::thread thrMnbRequests;
    std::thread thrMessageHandler;
};

// CopyNodeList for the length of a scope: the references go back when it ends.
class CNodeListCopy
{
public:
    explicit CNodeListCopy(const CConnman& connman) : nodes(connman.CopyNodeList()) {}
    ~CNodeListCopy() { CConnman::ReleaseNodeList(nodes); }
    CNodeListCopy(const CNodeListCopy&) = delete;
    CNodeListCopy& operator=(const CNodeListCopy&) = delete;

    const std::vector<CNode*>& Nodes() const { return nodes; }

private:
    const std::vector<CNode*> nodes;
};

// The node's one connection manager, created and started by start-up, destroyed by shutdown.
extern std::unique_ptr<CConnman> g_connman;

// The node that stands for this node itself where a peer is expected: created by Start, destroyed
// by Stop, in no node list and without a socket.
extern CNode* pLocalPseudoNode;

#endif // ZORVANE_NET_CONNMAN_H
