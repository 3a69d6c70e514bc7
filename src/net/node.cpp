/*
 * Implements one peer's connection: its socket, reference count, message queues, outboxes and
 * statistics. Received bytes go through ReceiveBytes, which cuts them into messages in
 * vRecvMessages; HandOffCompleteMessages then moves the finished ones to vProcessMsg, where
 * TakeMessageToProcess removes them one at a time. vRecvMessages is touched without a lock, so its
 * users must stay on the receiving thread, while vProcessMsg and its usage total are shared under
 * cs_vProcessMsg. Each change of that total re-evaluates fRecvPaused against the flood limit.
 */
#include "net/node.h"

#include "chainparams/chainparams.h"
#include "net/keyed_netgroup.h"
#include "net/net_commands.h"
#include "net/node_stats.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {
// What each peer's known-item filters remember.
constexpr unsigned int kKnownAddresses = 5000;
constexpr double kKnownAddressesRate = 0.001;
constexpr unsigned int kKnownInventory = 50000;
constexpr double kKnownInventoryRate = 0.000001;

// The bytes are random, so the result's byte order does not matter; memcpy avoids an aligned or
// aliased read of the buffer.
uint64_t RandomNonce()
{
    unsigned char bytes[8];
    GetRandBytes(bytes, sizeof(bytes));
    uint64_t nonce;
    std::memcpy(&nonce, bytes, sizeof(nonce));
    return nonce;
}

// Creates every key in advance, so ReceiveBytes only looks counters up and a peer inventing
// command names cannot grow the map.
std::map<std::string, uint64_t> ZeroReceiveCounters()
{
    std::map<std::string, uint64_t> counters;
    for (const std::string& command : GetAllNetMessageTypes()) counters[command] = 0;
    counters[OTHER_COMMAND_KEY] = 0;
    return counters;
}
} // namespace

CNode::CNode(NodeId idIn, uint64_t nOurServicesIn, int nOurStartHeightIn, SOCKET hSocketIn, const CPeerAddress& addrIn,
             const std::string& strNameIn, bool fInboundIn, bool fNetworkNodeIn)
    : hSock(hSocketIn),
      nRecvVersion(INIT_PROTO_VERSION),
      nConnectTime(GetTimeSeconds()),
      peerAddr(addrIn),
      strName(strNameIn.empty() ? addrIn.ToStringIPPort() : strNameIn),
      fInbound(fInboundIn),
      fNetworkNode(fNetworkNodeIn),
      pBloomFilter(std::make_unique<CBloomFilter>()),
      nId(idIn),
      mapRecvBytesPerMsgCmd(ZeroReceiveCounters()),
      knownAddrFilter(kKnownAddresses, kKnownAddressesRate),
      knownInvFilter(kKnownInventory, kKnownInventoryRate),
      vKeyedNetGroup(KeyedNetGroup(addrIn)),
      nVersionNonce(RandomNonce()),
      nOurServices(nOurServicesIn),
      nOurStartHeight(nOurStartHeightIn)
{
    // The node list's reference; the local pseudo-node is in no list.
    if (fInbound || fNetworkNode) AddRef();
    if (fLogIPs) {
        LogPrint("net", "Added connection to %s peer=%d\n", strName, nId);
    } else {
        LogPrint("net", "Added connection peer=%d\n", nId);
    }
}

CNode::~CNode()
{
    LOCK(cs_hSock);
    CloseSocket(hSock);
}

CNode* CNode::AddRef()
{
    LOCK(cs_nRefCount);
    ++nRefCount;
    return this;
}

// Only lowers the count: reaching zero deletes nothing here, so the node's owner has to consult
// GetRefCount before destroying it. A Release without a matching AddRef trips the assertion.
void CNode::Release()
{
    LOCK(cs_nRefCount);
    --nRefCount;
    assert(nRefCount >= 0);
}

int CNode::GetRefCount() const
{
    LOCK(cs_nRefCount);
    assert(nRefCount >= 0);
    return nRefCount;
}

void CNode::SetSendVersion(int nVersionIn)
{
    // Only one version may ever be set: messages already built with it must stay readable.
    int nExpected = 0;
    // The exchange succeeds only while the version is still 0. On failure it writes the current
    // value into nExpected, which is why the log can print it: after 70000, a call with 70001
    // reports both and 70000 stays.
    if (!nSendVersion.compare_exchange_strong(nExpected, nVersionIn)) {
        LogError("Send version already set for node: %i. Refusing to change from %i to %i", nId, nExpected, nVersionIn);
    }
}

int CNode::GetSendVersion() const
{
    // Read once, so the value tested and the value returned are the same even if another thread
    // sets the version meanwhile.
    const int nVersion = nSendVersion;
    if (nVersion == 0) {
        LogError("Requesting unset send version for node: %i. Using %i", nId, INIT_PROTO_VERSION);
        return INIT_PROTO_VERSION;
    }
    return nVersion;
}

void CNode::CloseConnection()
{
    LOCK(cs_hSock);
    if (hSock == INVALID_SOCKET) return;
    LogPrint("net", "disconnecting peer=%d\n", nId);
    CloseSocket(hSock);
}

void CNode::Disconnect()
{
    // Raised before the close, so a thread that finds the socket closed by this call also sees the
    // request.
    fDisconnectRequested = true;
    CloseConnection();
}

bool CNode::HasOpenSocket() const
{
    LOCK(cs_hSock);
    return hSock != INVALID_SOCKET;
}

// Consumes the whole buffer, which may hold several messages or a fragment of one. With 10-byte
// payloads, 60 bytes yield a header (24), its payload (10), the next header (24) and 2 payload
// bytes that wait for the next call. On false the peer must be dropped, as the stream position is
// lost; complete may already be true from an earlier message.
bool CNode::ReceiveBytes(const char* pch, unsigned int nBytes, bool& complete)
{
    complete = false;
    const int64_t nTimeMicros = GetTimeMicroseconds();
    nLastRecvTime = nTimeMicros / 1000000;
    nBytesRecv += nBytes;
    while (nBytes > 0) {
        // Only the last message can be unfinished; HandOffCompleteMessages relies on this.
        if (vRecvMessages.empty() || vRecvMessages.back().IsComplete()) {
            vRecvMessages.emplace_back(Params().MessageStart(), SER_NETWORK, INIT_PROTO_VERSION);
        }
        CNetMessage& msg = vRecvMessages.back();
        const int nHandled = msg.fInPayload ? msg.ReadData(pch, nBytes) : msg.ReadHeader(pch, nBytes);
        if (nHandled < 0) return false;

        // Tested before payload bytes are read, since the header's own parsing permits anything up
        // to MAX_SIZE. A payload of exactly the limit passes.
        if (msg.fInPayload && msg.hdr.nMessageSize > MAX_MESSAGE_PAYLOAD) {
            LogPrint("net", "Oversized message from peer=%i, disconnecting\n", nId);
            return false;
        }

        if (msg.IsComplete()) {
            {
                LOCK(cs_peerStats);
                auto counter = mapRecvBytesPerMsgCmd.find(msg.hdr.GetCommand());
                if (counter == mapRecvBytesPerMsgCmd.end()) counter = mapRecvBytesPerMsgCmd.find(OTHER_COMMAND_KEY);
                assert(counter != mapRecvBytesPerMsgCmd.end());
                counter->second += msg.hdr.nMessageSize + CMessageHeader::HEADER_SIZE;
            }
            msg.nTimeMicros = nTimeMicros;
            complete = true;
        }
        pch += nHandled;
        nBytes -= static_cast<unsigned int>(nHandled);
    }
    return true;
}

void CNode::HandOffCompleteMessages(uint64_t nReceiveFloodSize)
{
    auto end = vRecvMessages.begin();
    uint64_t nSizeAdded = 0;
    for (; end != vRecvMessages.end() && end->IsComplete(); ++end) {
        // The amount is stored so that exactly the same number is subtracted later, even if the
        // message's memory use changes after queueing. Measuring happens before the lock to keep
        // the hold short.
        end->nQueuedUsage = end->MemoryUsage();
        nSizeAdded += end->nQueuedUsage;
    }
    LOCK(cs_vProcessMsg);
    // Splicing relinks list nodes without copying payloads; an unfinished last message stays
    // behind.
    vProcessMsg.splice(vProcessMsg.end(), vRecvMessages, vRecvMessages.begin(), end);
    nProcessQueueUsage += nSizeAdded;
    nPeakQueueUsage = std::max(nPeakQueueUsage, nProcessQueueUsage);
    fRecvPaused = nProcessQueueUsage > nReceiveFloodSize;
}

bool CNode::TakeMessageToProcess(uint64_t nReceiveFloodSize, std::list<CNetMessage>& out)
{
    LOCK(cs_vProcessMsg);
    if (vProcessMsg.empty()) return false;
    out.splice(out.end(), vProcessMsg, vProcessMsg.begin());
    // The message just moved is the last in out, whatever out held before.
    nProcessQueueUsage -= out.back().nQueuedUsage;
    fRecvPaused = nProcessQueueUsage > nReceiveFloodSize;
    return true;
}

// Adds up three stages: messages being received, those awaiting processing and unsent data. The
// two locks are taken in turn, not nested, so the sum is not a snapshot of one instant.
uint64_t CNode::QueuedMemoryUsage()
{
    uint64_t nUsage = 0;
    for (const CNetMessage& msg : vRecvMessages) nUsage += msg.MemoryUsage();
    {
        LOCK(cs_vProcessMsg);
        nUsage += nProcessQueueUsage;
    }
    LOCK(cs_vSend);
    return nUsage + nSendSize;
}

uint64_t CNode::PeakQueueUsage()
{
    LOCK(cs_vProcessMsg);
    return nPeakQueueUsage;
}

void CNode::SetHeldMessageUsage(uint64_t nUsage, uint64_t nReceiveFloodSize)
{
    LOCK(cs_vProcessMsg);
    // Replaces the earlier held amount instead of adding to it: a total of 1000 including 300 held
    // becomes 1200 when nUsage is 500. Passing 0 ends the hold.
    nProcessQueueUsage = nProcessQueueUsage - nHeldMessageUsage + nUsage;
    nHeldMessageUsage = nUsage;
    nPeakQueueUsage = std::max(nPeakQueueUsage, nProcessQueueUsage);
    fRecvPaused = nProcessQueueUsage > nReceiveFloodSize;
}

void CNode::PushInventory(const CInv& inv)
{
    LOCK(cs_inventory);
    // Only transactions are filtered; other types are queued even if the peer knows them. Queueing
    // does not mark the item known, so repeated calls can queue it twice.
    if (inv.type == MSG_TX && knownInvFilter.Contains(inv.hash)) {
        LogPrint("net", "PushInventory --  filtered inv: %s peer=%d\n", inv.ToString(), nId);
        return;
    }
    LogPrint("net", "PushInventory --  inv: %s peer=%d\n", inv.ToString(), nId);
    vInvOutbox.push_back(inv);
}

void CNode::MarkInventoryKnown(const CInv& inv)
{
    LOCK(cs_inventory);
    knownInvFilter.Insert(inv.hash);
}

void CNode::OfferAddress(const CPeerAddress& addr)
{
    if (addr.IsValid() && !knownAddrFilter.Contains(addr.GetKey())) QueueAddress(addr);
}

void CNode::QueueAddress(const CPeerAddress& addr)
{
    if (vAddrOutbox.size() < MAX_ADDR_OUTBOX) {
        vAddrOutbox.push_back(addr);
    } else {
        // A full outbox overwrites a random entry, so it stays bounded while new addresses still
        // get in.
        vAddrOutbox[FastRand32() % vAddrOutbox.size()] = addr;
    }
}

void CNode::QueueBlockAnnouncement(const uint256& hash)
{
    LOCK(cs_inventory);
    vDelayedHeaderRequests.push_back(hash);
}

// Fields outside the lock are read one by one, so they may reflect slightly different moments; the
// strings and maps need cs_peerStats because they cannot be copied while being modified.
void CNode::CopyStats(CNodeStats& stats) const
{
    stats.nId = nId;
    stats.nPeerServices = nPeerServices;
    stats.fRelayTransactions = fRelayTransactions;
    stats.nLastSendTime = nLastSendTime;
    stats.nLastRecvTime = nLastRecvTime;
    stats.nConnectTime = nConnectTime;
    stats.nClockOffset = nClockOffset;
    stats.strName = strName;
    stats.nPeerVersion = nPeerVersion;
    stats.fInbound = fInbound;
    stats.nPeerStartHeight = nPeerStartHeight;
    stats.nBytesSent = nBytesSent;
    stats.nBytesRecv = nBytesRecv;
    stats.fWhitelistedPeer = fWhitelistedPeer;
    stats.peerAddr = peerAddr;
    {
        LOCK(cs_peerStats);
        stats.strSubVersion = strSubVersion;
        stats.mapSendBytesPerMsgCmd = mapSendBytesPerMsgCmd;
        stats.mapRecvBytesPerMsgCmd = mapRecvBytesPerMsgCmd;
        stats.strLocalAddress = localEndpoint.IsValid() ? localEndpoint.ToString() : std::string();
    }

    stats.dPingTime = static_cast<double>(nPingMicros) / 1e6;
    // Read once, so the zero test and the subtraction use the same start; a reset in between would
    // otherwise report the whole clock value as the wait.
    const int64_t nStart = nPingStartMicros;
    stats.dPingWait = nPingNonce != 0 && nStart != 0 ? static_cast<double>(GetTimeMicroseconds() - nStart) / 1e6 : 0;
    stats.dMinPing = static_cast<double>(nMinPingMicros) / 1e6;
}
