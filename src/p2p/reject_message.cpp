/*
 * Builds the "reject" message in two forms that differ only in the trailing hash. Both pass the
 * code through WireCode.
 */
#include "p2p/reject_message.h"

#include "chain/validation_state.h"
#include "net/connman.h"
#include "net/net_commands.h"

#include <cassert>
#include <cstdint>

namespace {

uint8_t WireCode(unsigned int nCode)
{
    // The cast keeps only the low eight bits: without this check 0x101 would go out as 0x01, a
    // different code.
    assert(nCode < REJECT_INTERNAL);
    return static_cast<uint8_t>(nCode);
}

} // namespace

void PushRejectMessage(CConnman& connman, CNode* pnode, int nVersion, const std::string& strCommand, unsigned int nCode,
                       const std::string& strReason)
{
    connman.SendMsg(pnode, nVersion, 0, NetCommand::REJECT, strCommand, WireCode(nCode), strReason);
}

void PushRejectMessage(CConnman& connman, CNode* pnode, int nVersion, const std::string& strCommand, unsigned int nCode,
                       const std::string& strReason, const uint256& hash)
{
    // The hash goes last, where ProcessRejectMessage reads it after the reason.
    connman.SendMsg(pnode, nVersion, 0, NetCommand::REJECT, strCommand, WireCode(nCode), strReason, hash);
}
