/*
 * Parses a peer's reject into one log line and discards it. The payload is read piece by piece
 * inside a try block, so one that ends early produces a fixed line and no exception reaches the
 * caller.
 */
#include "p2p/reject_received.h"

#include "net/net_commands.h"
#include "p2p/node_state.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/log.h"
#include "util/sanitize.h"

#include <ios>
#include <string>

bool ProcessRejectMessage(CNode*, CDataStream& vRecv)
{
    if (!fDebug) return true;
    try {
        std::string strMsg;
        uint8_t nCode = 0;
        std::string strReason;
        vRecv >> LIMITED_STRING(strMsg, MAX_REJECT_COMMAND_LENGTH) >> nCode >>
            LIMITED_STRING(strReason, MAX_REJECT_REASON_LENGTH);

        // The code is converted to decimal text; appended directly, the byte would become a
        // character. Code 16 reads "tx code 16: " and then the reason.
        std::string strText = strMsg + " code " + std::to_string(nCode) + ": " + strReason;
        if (strMsg == NetCommand::BLOCK || strMsg == NetCommand::TX) {
            uint256 hash;
            // If the hash is missing this throws, and the text built so far is not logged.
            vRecv >> hash;
            strText += ": hash " + hash.ToString();
        }
        LogPrint("net", "Reject %s\n", SanitizeText(strText));
    } catch (const std::ios_base::failure&) {
        // A peer's note about us is not worth refusing its message over.
        LogPrint("net", "Unparseable reject message received\n");
    }
    return true;
}
