// The 24-byte header in front of every peer-to-peer message: the network's start bytes, the
// command, the payload length and the payload's checksum. Its layout depends on no version.
#ifndef ZORVANE_NET_MESSAGE_HEADER_H
#define ZORVANE_NET_MESSAGE_HEADER_H

#include "serialize/serialize.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CMessageHeader
{
public:
    static constexpr size_t MESSAGE_START_SIZE = 4;
    static constexpr size_t COMMAND_SIZE = 12;
    static constexpr size_t MESSAGE_SIZE_SIZE = 4;
    static constexpr size_t CHECKSUM_SIZE = 4;
    static constexpr size_t MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE;
    static constexpr size_t CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + MESSAGE_SIZE_SIZE;
    static constexpr size_t HEADER_SIZE = MESSAGE_START_SIZE + COMMAND_SIZE + MESSAGE_SIZE_SIZE + CHECKSUM_SIZE;
    using MessageStartChars = unsigned char[MESSAGE_START_SIZE];

    // An empty command, size 0xFFFFFFFF and a zero checksum: the header before it is read.
    explicit CMessageHeader(const MessageStartChars& pchMessageStartIn);
    // The command's first 12 characters (NUL-padded), the size, a zero checksum.
    CMessageHeader(const MessageStartChars& pchMessageStartIn, const char* pszCommand, unsigned int nMessageSizeIn);

    // The command bytes up to the first NUL, or all 12.
    std::string GetCommand() const;
    // True when the start bytes are the expected ones, the command is printable ASCII (32 to 126)
    // followed only by NULs, and the size is at most MAX_SIZE (a larger size is logged).
    bool IsValid(const MessageStartChars& pchMessageStartExpected) const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(pchMessageStart, pchCommand, nMessageSize, pchChecksum);
    }

    unsigned char pchMessageStart[MESSAGE_START_SIZE];
    char pchCommand[COMMAND_SIZE];
    uint32_t nMessageSize;
    uint8_t pchChecksum[CHECKSUM_SIZE];
};

#endif // ZORVANE_NET_MESSAGE_HEADER_H
