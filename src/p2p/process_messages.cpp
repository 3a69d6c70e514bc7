#include "p2p/process_messages.h"

#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/ask_for.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/message_header.h"
#include "net/net_message.h"
#include "p2p/inventory_messages.h"
#include "p2p/peer_clock.h"
#include "p2p/process_message.h"
#include "p2p/reject_message.h"
#include "p2p/serve_data.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/sanitize.h"
#include "util/strencodings.h"

#include <cstring>
#include <exception>
#include <ios>
#include <list>
#include <string>

namespace {

bool HasMessageStart(const CMessageHeader& hdr)
{
    return std::memcmp(hdr.pchMessageStart, Params().MessageStart(), CMessageHeader::MESSAGE_START_SIZE) == 0;
}

// A payload that does not read: the peer hears of it, and the log says what broke.
void ReportUnreadablePayload(CNode* pfrom, CConnman& connman, const std::string& strCommand, unsigned int nMessageSize,
                             const std::ios_base::failure& e)
{
    // Sent at INIT_PROTO_VERSION because the unreadable message may be "version" itself, before
    // the peer's version is known.
    PushRejectMessage(connman, pfrom, INIT_PROTO_VERSION, strCommand, REJECT_MALFORMED, "error parsing message");
    const std::string strWhat = e.what();
    const char* key = CommandKey(strCommand);
    // The exception's text picks the log line, so rewording it where it is thrown moves the case
    // to the general report below.
    if (strWhat.find("end of data") != std::string::npos) {
        LogPrintf(WithQuotaKey("%s(%s, %u bytes): Exception '%s' caught, normally caused by a message being shorter "
                               "than its stated length\n",
                               key),
                  "ProcessMessages", SanitizeText(strCommand), nMessageSize, strWhat);
    } else if (strWhat.find("size too large") != std::string::npos) {
        LogPrintf(WithQuotaKey("%s(%s, %u bytes): Exception '%s' caught\n", key), "ProcessMessages",
                  SanitizeText(strCommand), nMessageSize, strWhat);
    } else {
        PrintExceptionReport(&e, "ProcessMessages()", {__builtin_FILE(), __builtin_LINE(), key});
    }
}

// The framing checks and the handler of a message taken from the node's queue; fMoreWork tells
// whether more messages wait. What ProcessMessages returns.
bool HandleTakenMessage(CNode* pfrom, CNetMessage& msg, bool fMoreWork, CConnman& connman,
                        std::atomic<bool>& interruptMsgProc)
{
    msg.SetVersion(pfrom->nRecvVersion);

    const CMessageHeader& hdr = msg.hdr;
    if (!HasMessageStart(hdr)) {
        LogPrintf("PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", SanitizeText(hdr.GetCommand()), pfrom->nId);
        pfrom->fDisconnectRequested = true;
        return false;
    }
    if (!hdr.IsValid(Params().MessageStart())) {
        LogPrintf("PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", SanitizeText(hdr.GetCommand()), pfrom->nId);
        return fMoreWork;
    }
    const std::string strCommand = hdr.GetCommand();
    const unsigned int nMessageSize = hdr.nMessageSize;

    uint256 hash;
    if (!PayloadChecksumMatches(msg, hash)) {
        LogPrintf(WithQuotaKey("%s(%s, %u bytes): CHECKSUM ERROR expected %s was %s\n", CommandKey(strCommand)),
                  "ProcessMessages", SanitizeText(strCommand), nMessageSize, HexEncode(hash.begin(), hash.begin() + CMessageHeader::CHECKSUM_SIZE),
                  HexEncode(hdr.pchChecksum, hdr.pchChecksum + CMessageHeader::CHECKSUM_SIZE));
        return fMoreWork;
    }

    CDataStream& vRecv = msg.payload;
    bool fRet = false;
    try {
        fRet = ProcessMessage(pfrom, strCommand, vRecv, msg.nTimeMicros, connman, interruptMsgProc);
        if (interruptMsgProc) return false;
    } catch (const std::ios_base::failure& e) {
        ReportUnreadablePayload(pfrom, connman, strCommand, nMessageSize, e);
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "ProcessMessages()", {__builtin_FILE(), __builtin_LINE(), CommandKey(strCommand)});
    } catch (...) {
        PrintExceptionReport(nullptr, "ProcessMessages()", {__builtin_FILE(), __builtin_LINE(), CommandKey(strCommand)});
    }
    // Messages keep their order: the next waits for what is left of this one.
    if (!pfrom->vGetDataQueue.empty() || !pfrom->pendingInv.empty()) fMoreWork = true;
    if (!fRet) {
        // One line for every command: each has a quota of its own, so one flood mutes only its kind.
        LogPrintf(WithQuotaKey("%s(%s, %u bytes) FAILED peer=%d\n", CommandKey(strCommand)), "ProcessMessages",
                  SanitizeText(strCommand), nMessageSize, pfrom->nId);
    }
    return fMoreWork;
}

} // namespace

bool PayloadChecksumMatches(const CNetMessage& msg, uint256& hash)
{
    // Filled in on a mismatch too, because the caller logs the computed digest beside the one
    // received.
    hash = Hash(msg.payload.begin(), msg.payload.end());
    return std::memcmp(hash.begin(), msg.hdr.pchChecksum, CMessageHeader::CHECKSUM_SIZE) == 0;
}

bool ProcessMessages(CNode* pfrom, CConnman& connman, std::atomic<bool>& interruptMsgProc)
{
    // What the peer holds beyond its share of all peers' requests goes back, a part a turn.
    TrimAskForToShare(pfrom, connman, GetPeerTimeMicros());
    if (!pfrom->vGetDataQueue.empty()) {
        ProcessGetData(pfrom, Params().GetConsensus(), connman, interruptMsgProc);
    } else if (!pfrom->pendingInv.empty()) {
        // A slice is the turn. Its entries may ask for headers: a peer that does not read its
        // answers gets no new ones.
        if (!pfrom->fSendPaused) ContinueInvMessage(pfrom, connman, interruptMsgProc);
        return !pfrom->fDisconnectRequested;
    }
    if (pfrom->fDisconnectRequested) return false;
    // Answers keep their order: no new message while older requests wait.
    if (!pfrom->vGetDataQueue.empty()) return true;
    // A peer that does not read its answers gets no new ones.
    if (pfrom->fSendPaused) return false;

    std::list<CNetMessage> msgs;
    if (!pfrom->TakeMessageToProcess(connman.GetReceiveFloodSize(), msgs)) return false;
    bool fMoreWork;
    {
        LOCK(pfrom->cs_vProcessMsg);
        fMoreWork = !pfrom->vProcessMsg.empty();
    }
    const bool fResult = HandleTakenMessage(pfrom, msgs.front(), fMoreWork, connman, interruptMsgProc);
    const uint64_t nUsage = msgs.front().nQueuedUsage;
    msgs.clear();
    // Freed now: it counts toward the next release of freed memory.
    connman.NoteFreedMessageMemory(nUsage);
    return fResult;
}
