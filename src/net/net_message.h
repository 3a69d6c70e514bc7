// CNetMessage: one message being cut out of a peer's received byte stream (header, then payload),
// and the limits that apply while cutting. Owned by the socket thread until it is complete, then
// by the message handler; no locks of its own.
#ifndef ZORVANE_NET_NET_MESSAGE_H
#define ZORVANE_NET_NET_MESSAGE_H

#include "net/message_header.h"
#include "serialize/streams.h"

#include <cstdint>

// The largest payload a peer may announce; a larger one disconnects it as soon as the header is in.
inline constexpr uint32_t MAX_MESSAGE_PAYLOAD = 0x300000;
// How far ahead of the bytes received the payload buffer is allocated, so that an announced size
// alone never allocates it whole.
inline constexpr uint32_t PAYLOAD_GROWTH_STEP = 256 * 1024;
// The receive counter of every command outside the known list.
inline constexpr const char* OTHER_COMMAND_KEY = "*other*";

class CNetMessage
{
public:
    // Both streams carry the network type and nVersionIn; hdr starts from the start bytes alone.
    CNetMessage(const CMessageHeader::MessageStartChars& pchMessageStartIn, int nTypeIn, int nVersionIn);

    // The header is parsed and every announced payload byte has arrived.
    bool IsComplete() const { return fInPayload && nPayloadPos == hdr.nMessageSize; }

    // Takes up to the missing header bytes from pch[0, nBytes); returns the count taken, or -1 when
    // the complete header does not parse or announces more than MAX_SIZE.
    int ReadHeader(const char* pch, unsigned int nBytes);
    // Takes up to the missing payload bytes; returns the count taken. Requires fInPayload.
    int ReadData(const char* pch, unsigned int nBytes);

    // Applies a serialization version to both streams (the peer's receive version).
    void SetVersion(int nVersionIn);

    // What the message holds in memory while it waits in a queue: its own record (in a list's node)
    // and the heap blocks of its two buffers. A queue's bound counts this, not the bytes that came
    // over the wire, which a flood of small messages would outgrow several times.
    size_t MemoryUsage() const;

    bool fInPayload = false;
    CDataStream headerBuf; // the 24 header bytes as they arrive
    CMessageHeader hdr;
    uint32_t nHeaderPos = 0;
    CDataStream payload;
    uint32_t nPayloadPos = 0;
    int64_t nTimeMicros = 0; // when the receive call that completed it ran
    size_t nQueuedUsage = 0; // MemoryUsage when it joined the processing queue, taken off as it leaves
};

#endif // ZORVANE_NET_NET_MESSAGE_H
