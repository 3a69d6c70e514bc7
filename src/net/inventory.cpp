/*
 * Ties inventory type numbers to names through one table used in both directions: the string
 * constructor scans it for a name, and GetCommand indexes it by type. The table's order must
 * therefore follow the GetDataMsg enum.
 */
#include "net/inventory.h"

#include "net/net_commands.h"
#include "util/format.h"

#include <stdexcept>

namespace {

// Indexed by type; entry 0 is no valid type. The names are the command constants of the same
// objects, except "filtered block", which is no command.
const char* const INVENTORY_TYPE_NAMES[MSG_TYPE_LAST + 1] = {
    "ERROR",
    NetCommand::TX,
    NetCommand::BLOCK,
    "filtered block",
    NetCommand::SX,
    NetCommand::TXLVOTE,
    NetCommand::SPORK,
    NetCommand::MNW,
    NetCommand::MNWB,
    NetCommand::MVOTE,
    NetCommand::MPROP,
    NetCommand::FBS,
    NetCommand::FBVOTE,
    NetCommand::MNQUORUM,
    NetCommand::MNB,
    NetCommand::MNP,
    NetCommand::NXTX,
    NetCommand::GOVOBJ,
    NetCommand::GOVOBJVOTE,
    NetCommand::MNV,
};

} // namespace

CInv::CInv() : type(0) {}

CInv::CInv(int typeIn, const uint256& hashIn) : type(typeIn), hash(hashIn) {}

CInv::CInv(const std::string& command, const uint256& hashIn) : hash(hashIn)
{
    // Starting at the first valid type leaves out entry 0, so the command "ERROR" is refused like
    // an unknown name.
    for (int i = MSG_TYPE_FIRST; i <= MSG_TYPE_LAST; ++i) {
        if (command == INVENTORY_TYPE_NAMES[i]) {
            type = i;
            return;
        }
    }
    throw std::out_of_range(FormatToString("CInv::CInv(string, uint256): unknown type '%s'", command));
}

const char* CInv::GetCommand() const
{
    // Guards the index below, since type may hold any number, even a negative one.
    if (!IsKnownType()) throw std::out_of_range(FormatToString("CInv::GetCommand(): type=%d unknown type", type));
    return INVENTORY_TYPE_NAMES[type];
}

std::string CInv::ToString() const
{
    try {
        return FormatToString("%s %s", GetCommand(), hash.ToString());
    } catch (const std::out_of_range&) {
        // An unknown type 20 prints as 0x00000014, and -1 as 0xffffffff.
        return FormatToString("0x%08x %s", static_cast<uint32_t>(type), hash.ToString());
    }
}
