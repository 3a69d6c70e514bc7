// Building, queueing and writing the messages sent to a peer.
#include "net/connman.h"

#include "chainparams/chainparams.h"
#include "compat/endian.h"
#include "crypto/hash.h"
#include "net/node_stats.h"
#include "net/socket_errors.h"
#include "util/log.h"
#include "util/sanitize.h"
#include "util/time.h"

#include <cassert>
#include <cstring>
#include <utility>

// Frames outgoing messages and moves them through a per-node queue to the socket. StartMessage
// writes a header with a zero size, the caller appends the payload, and SealMessage then fills in
// size and checksum, so sealing has to follow the last payload byte. QueueMessage takes over the
// finished stream and writes at once if nothing was waiting; otherwise the socket thread drains
// the queue through SocketSendData. Both paths hold cs_vSend, which keeps messages whole and in
// order.
CDataStream CConnman::StartMessage(CNode* pnode, int nVersion, int flags, const std::string& sCommand) const
{
    if (nVersion == 0) nVersion = pnode->GetSendVersion();
    CDataStream strm(SER_NETWORK, nVersion | flags);
    strm << CMessageHeader(Params().MessageStart(), sCommand.c_str(), 0);
    return strm;
}

void CConnman::SealMessage(CDataStream& strm)
{
    assert(strm.size () >= CMessageHeader::HEADER_SIZE);
    const size_t nPayloadSize = strm.size() - CMessageHeader::HEADER_SIZE;
    unsigned char* header = reinterpret_cast<unsigned char*>(strm.data());
    WriteLE32(header + CMessageHeader::MESSAGE_SIZE_OFFSET, static_cast<uint32_t>(nPayloadSize));
    const unsigned char* payload = header + CMessageHeader::HEADER_SIZE;
    const uint256 hash = Hash(payload, payload + nPayloadSize);
    std::memcpy(header + CMessageHeader::CHECKSUM_OFFSET, hash.begin(), CMessageHeader::CHECKSUM_SIZE);
}

void CConnman::QueueMessage(CNode* pnode, CDataStream strm, const std::string& sCommand)
{
    // An empty stream has no header, so the size subtraction in the log line below would wrap.
    if (strm.empty()) return;
    const size_t nMessageSize = strm.size();
    LogPrint("net", "sending %s (%d bytes) peer=%d\n", SanitizeText(sCommand),
             nMessageSize - CMessageHeader::HEADER_SIZE, pnode->nId);

    size_t nBytesSent = 0;
    {
        LOCK(pnode->cs_vSend);
        if (!pnode->HasOpenSocket()) return;
        // Read before the push: only with an empty queue may this thread write directly. Otherwise
        // the new message waits its turn behind the older ones.
        const bool fOptimisticSend = pnode->vSendQueue.empty();
        pnode->vSendQueue.push_back(std::move(strm));
        {
            LOCK(pnode->cs_peerStats);
            pnode->mapSendBytesPerMsgCmd[sCommand] += nMessageSize;
        }
        pnode->nSendSize += nMessageSize;
        // Pausing refuses nothing here: the message that crosses the limit is still queued and
        // sent.
        if (pnode->nSendSize > nSendBufferSize) pnode->fSendPaused = true;
        if (fOptimisticSend) nBytesSent = SocketSendData(pnode);
    }
    if (nBytesSent > 0) RecordBytesSent(nBytesSent);
}

// The caller must hold cs_vSend. Returns the bytes written by this call, which the caller adds to
// the totals.
size_t CConnman::SocketSendData(CNode* pnode) const
{
    size_t nSentTotal = 0;
    size_t nWrittenWhole = 0;
    for (auto it = pnode->vSendQueue.begin(); it != pnode->vSendQueue.end(); ++it) {
        const CDataStream& data = *it;
        // The offset belongs to the front message alone. If 60 of its 100 bytes went out earlier,
        // this call starts at byte 60 and offers the remaining 40.
        const size_t nOffset = static_cast<size_t>(pnode->nSendOffset);
        ptrdiff_t nSent;
        {
            LOCK(pnode->cs_hSock);
            if (pnode->hSock == INVALID_SOCKET) break;
            nSent = SocketSend(pnode->hSock, data.data() + nOffset, data.size() - nOffset);
        }
        if (nSent > 0) {
            pnode->nLastSendTime = GetTimeSeconds();
            pnode->nBytesSent += static_cast<uint64_t>(nSent);
            pnode->nSendOffset += static_cast<uint64_t>(nSent);
            nSentTotal += static_cast<size_t>(nSent);
            if (pnode->nSendOffset != data.size()) break; // the socket is full
            pnode->nSendOffset = 0;
            // The size drops by whole messages, so a partly written one still counts in full
            // towards the pause limit.
            pnode->nSendSize -= data.size();
            pnode->fSendPaused = pnode->nSendSize > nSendBufferSize;
            ++nWrittenWhole;
            continue;
        }
        if (nSent < 0) {
            const int nErr = GetLastSocketError();
            // After a transient error the queue and offset stay as they are, and a later call
            // resumes there.
            if (!IsTransientSocketError(nErr)) {
                LogPrintf("socket send error %s\n", FormatSocketError(nErr));
                pnode->fDisconnectRequested = true;
            }
        }
        break;
    }
    // Erasing waits until the loop is over because it would invalidate the iterator. Every break
    // leads here, so messages already written go even after an error.
    pnode->vSendQueue.erase(pnode->vSendQueue.begin(), pnode->vSendQueue.begin() + nWrittenWhole);
    if (pnode->vSendQueue.empty()) {
        pnode->nSendOffset = 0;
        pnode->nSendSize = 0;
    }
    return nSentTotal;
}

bool CConnman::IsNodeFullyConnected(const CNode* pnode)
{
    return pnode && pnode->fHandshakeDone && !pnode->fDisconnectRequested;
}

void CConnman::CollectNodeStats(std::vector<CNodeStats>& vstats) const
{
    LOCK(cs_vNodes);
    vstats.clear();
    vstats.reserve(vNodes.size());
    for (const CNode* pnode : vNodes) {
        vstats.emplace_back();
        pnode->CopyStats(vstats.back());
    }
}
