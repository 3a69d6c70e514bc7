/*
 * Builds and checks message headers; the payload checksum is only zeroed here, so filling it in
 * and comparing it are left to the users of the class.
 */
#include "net/message_header.h"

#include "util/log.h"

#include <cstring>

CMessageHeader::CMessageHeader(const MessageStartChars& pchMessageStartIn)
{
    std::memcpy(pchMessageStart, pchMessageStartIn, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    nMessageSize = static_cast<uint32_t>(-1);
    std::memset(pchChecksum, 0, CHECKSUM_SIZE);
}

CMessageHeader::CMessageHeader(const MessageStartChars& pchMessageStartIn, const char* pszCommand,
                               unsigned int nMessageSizeIn)
{
    std::memcpy(pchMessageStart, pchMessageStartIn, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    // A command of 12 or more characters fills the field and leaves no terminating NUL, so readers
    // must bound themselves by COMMAND_SIZE, as GetCommand does with strnlen.
    for (size_t i = 0; i < COMMAND_SIZE && pszCommand[i] != 0; ++i) pchCommand[i] = pszCommand[i];
    nMessageSize = nMessageSizeIn;
    std::memset(pchChecksum, 0, CHECKSUM_SIZE);
}

std::string CMessageHeader::GetCommand() const
{
    return std::string(pchCommand, pchCommand + strnlen(pchCommand, COMMAND_SIZE));
}

bool CMessageHeader::IsValid(const MessageStartChars& pchMessageStartExpected) const
{
    if (std::memcmp(pchMessageStart, pchMessageStartExpected, MESSAGE_START_SIZE) != 0) return false;
    // Once a NUL is seen, only NULs may follow: "tx" and ten NULs passes, "tx", NUL, "a" fails at
    // the "a". Bytes from 0x80 up fail whether char is signed (below ' ') or unsigned (above
    // 0x7E).
    bool fPadding = false;
    for (const char c : pchCommand) {
        if (c == 0) {
            fPadding = true;
        } else if (fPadding || c < ' ' || c > 0x7E) {
            return false;
        }
    }
    if (nMessageSize > MAX_SIZE) {
        LogPrintf("CMessageHeader::IsValid(): (%s, %u bytes) nMessageSize > MAX_SIZE\n", GetCommand(), nMessageSize);
        return false;
    }
    return true;
}
