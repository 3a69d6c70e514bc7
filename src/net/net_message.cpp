/*
 * Assembles one message from stream pieces of whatever size arrives. ReadHeader is called until it
 * sets fInPayload, then ReadData until IsComplete. Both may take fewer bytes than offered, and the
 * caller passes the rest on to the next step or message.
 */
#include "net/net_message.h"

#include "primitives/memusage.h"
#include "serialize/serialize.h"

#include <algorithm>
#include <cstring>
#include <ios>

CNetMessage::CNetMessage(const CMessageHeader::MessageStartChars& pchMessageStartIn, int nTypeIn, int nVersionIn)
    : headerBuf(nTypeIn, nVersionIn), hdr(pchMessageStartIn), payload(nTypeIn, nVersionIn)
{
    // Sized up front because ReadHeader copies into it by position.
    headerBuf.resize(CMessageHeader::HEADER_SIZE);
}

int CNetMessage::ReadHeader(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = CMessageHeader::HEADER_SIZE - nHeaderPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);
    std::memcpy(&headerBuf[nHeaderPos], pch, nCopy);
    nHeaderPos += nCopy;
    if (nHeaderPos < CMessageHeader::HEADER_SIZE) return static_cast<int>(nCopy);

    try {
        // Parsing waits for all 24 bytes, since extraction consumes the stream and could not be
        // repeated on a partial header.
        headerBuf >> hdr;
    } catch (const std::ios_base::failure&) {
        return -1;
    }
    if (hdr.nMessageSize > MAX_SIZE) return -1;
    fInPayload = true;
    return static_cast<int>(nCopy);
}

int CNetMessage::ReadData(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = hdr.nMessageSize - nPayloadPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);
    // With 1,000,000 bytes announced and 1,000 received, the buffer grows to 263,144 bytes, and
    // again only when data passes that point; the last growth stops at 1,000,000.
    if (payload.size() < static_cast<uint64_t>(nPayloadPos) + nCopy) {
        // Grow at most one step ahead of the data, and never past the announced size.
        const uint64_t nWanted = static_cast<uint64_t>(nPayloadPos) + nCopy + PAYLOAD_GROWTH_STEP;
        payload.resize(static_cast<size_t>(std::min<uint64_t>(hdr.nMessageSize, nWanted)));
    }
    // An empty payload leaves the buffer with no element to index, so a zero-byte copy must be
    // skipped.
    if (nCopy > 0) std::memcpy(&payload[nPayloadPos], pch, nCopy);
    nPayloadPos += nCopy;
    return static_cast<int>(nCopy);
}

void CNetMessage::SetVersion(int nVersionIn)
{
    headerBuf.SetVersion(nVersionIn);
    payload.SetVersion(nVersionIn);
}

size_t CNetMessage::MemoryUsage() const
{
    // A list node holds the record after two links.
    return MallocUsage(sizeof(CNetMessage) + 2 * sizeof(void*)) + MallocUsage(headerBuf.capacity()) +
           MallocUsage(payload.capacity());
}
