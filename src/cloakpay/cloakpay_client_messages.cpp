// The mixing client's messages: queue announcements ("nxq") of any masternode, and the status
// updates ("nxsu"), final transaction ("nxf") and completion ("nxc") of the session's one.
#include "cloakpay/cloakpay_client.h"

#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/log.h"
#include "util/process_settings.h"

#include <cstdint>

namespace {

// Sorts incoming mixing messages and passes their content to the session logic. ProcessMessage
// takes cs_nocmix, so the handlers run with the session state held still. Those for the session's
// own messages check the peer's protocol version and match its address against
// infoMixingMasternode before reading fields, then hand over to CheckPoolStateUpdate,
// SignFinalTransaction or CompletedTransaction. Queue announcements may be passed on by other
// peers, so ProcessQueue compares the announced masternode, not the sender, with the session's.
bool IsFrom(const CMasternodeInfo& info, const CNode* pfrom)
{
    return info.fValid && static_cast<const CNetEndpoint&>(pfrom->peerAddr) == info.addr;
}

// Below or at nMax also as an unsigned number: negative values fail.
bool InBounds(int32_t nValue, uint32_t nMax) { return static_cast<uint32_t>(nValue) <= nMax; }

} // namespace

void CCloakPayClient::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fMasternodeMode || fLiteMode || !IsBlockchainSynced()) return;
    if (strCommand == NetCommand::NXQ) {
        // A queue announcement is dropped if the lock is busy, so it does not hold up message
        // handling. The session commands below wait for the lock instead, since losing one would
        // lose a step of the session.
        TRY_LOCK(cs_nocmix, lockNocmix);
        if (!lockNocmix.OwnsLock()) return;
        ProcessQueue(pfrom, vRecv, connman);
        return;
    }
    const bool fSessionCommand =
        strCommand == NetCommand::NXSU || strCommand == NetCommand::NXF || strCommand == NetCommand::NXC;
    // Other commands leave before the lock is taken, so unrelated traffic does not wait for a
    // running session step.
    if (!fSessionCommand) return;
    LOCK(cs_nocmix);
    if (strCommand == NetCommand::NXSU) {
        ProcessStatusUpdate(pfrom, vRecv);
    } else if (strCommand == NetCommand::NXF) {
        ProcessFinalTransaction(pfrom, vRecv, connman);
    } else {
        ProcessCompleted(pfrom, vRecv);
    }
}

void CCloakPayClient::ProcessQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CNocmixQueue queue;
    CMasternodeInfo info;
    if (!ReadNewQueue(pfrom, vRecv, connman, queue, info)) return;
    if (!queue.fReady) {
        AcceptNewQueue(queue, info,
                       infoMixingMasternode.fValid && infoMixingMasternode.vin.prevout == queue.vin.prevout, connman);
        return;
    }
    // Ready queues are never kept: only the session's masternode's matters.
    if (!infoMixingMasternode.fValid) return;
    if (infoMixingMasternode.addr != info.addr) {
        LogPrintf("NXQUEUE -- message doesn't match current Masternode: infoMixingMasternode=%s, addr=%s\n",
                  infoMixingMasternode.addr.ToString(), info.addr.ToString());
        return;
    }
    // Once an entry is under way SendDenominate has moved the state on to
    // POOL_STATE_ACCEPTING_ENTRIES, so a repeated ready message does not submit a second one.
    if (nState == POOL_STATE_QUEUE) {
        LogPrint("cloakpay", "NXQUEUE -- CloakPay queue (%s) is ready on masternode %s\n", queue.ToString(),
                 info.addr.ToString());
        SubmitDenominate(connman);
    }
}

void CCloakPayClient::ProcessStatusUpdate(CNode* pfrom, CDataStream& vRecv)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXSTATUSUPDATE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    if (!IsFrom(infoMixingMasternode, pfrom)) return;
    int32_t nMsgSessionID = 0;
    int32_t nMsgState = 0;
    int32_t nMsgEntriesCount = 0;
    int32_t nMsgStatusUpdate = 0;
    int32_t nMsgMessageID = 0;
    vRecv >> nMsgSessionID >> nMsgState >> nMsgEntriesCount >> nMsgStatusUpdate >> nMsgMessageID;
    LogPrint("cloakpay",
             "NXSTATUSUPDATE -- nMsgSessionID %d  nMsgState: %d  nEntriesCount: %d  nMsgStatusUpdate: %d  nMsgMessageID %d\n",
             nMsgSessionID, nMsgState, nEntriesCount, nMsgStatusUpdate, nMsgMessageID);
    // The bounds are checked before the casts to enum types below, as a received number may match
    // no enumerator. A state of -1 becomes 4294967295 as unsigned and fails like one that is too
    // large.
    if (!InBounds(nMsgState, POOL_STATE_SUCCESS)) {
        LogPrint("cloakpay", "NXSTATUSUPDATE -- nMsgState is out of bounds: %d\n", nMsgState);
        return;
    }
    if (!InBounds(nMsgStatusUpdate, STATUS_ACCEPTED)) {
        LogPrint("cloakpay", "NXSTATUSUPDATE -- nMsgStatusUpdate is out of bounds: %d\n", nMsgStatusUpdate);
        return;
    }
    if (!InBounds(nMsgMessageID, MSG_POOL_MAX)) {
        LogPrint("cloakpay", "NXSTATUSUPDATE -- nMsgMessageID is out of bounds: %d\n", nMsgMessageID);
        return;
    }
    const PoolMessage nMessageID = static_cast<PoolMessage>(nMsgMessageID);
    LogPrint("cloakpay", "NXSTATUSUPDATE -- GetMessageByID: %s\n", CCloakPay::GetMessageByID(nMessageID));
    // The entry count and session number have not been checked up to here, so judging them falls
    // to CheckPoolStateUpdate. A refusal is logged and has no other effect in this handler.
    if (!CheckPoolStateUpdate(static_cast<PoolState>(nMsgState), nMsgEntriesCount,
                              static_cast<PoolStatusUpdate>(nMsgStatusUpdate), nMessageID, nMsgSessionID)) {
        LogPrint("cloakpay", "NXSTATUSUPDATE -- CheckPoolStateUpdate failed\n");
    }
}

void CCloakPayClient::ProcessFinalTransaction(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXFINALTX -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    if (!IsFrom(infoMixingMasternode, pfrom)) return;
    int32_t nMsgSessionID = 0;
    CTransaction txNew;
    vRecv >> nMsgSessionID >> txNew;
    // SignFinalTransaction ends the current session when it refuses, so a late message from
    // another session must be stopped here or it could tear down one it does not belong to.
    if (nMsgSessionID != nSessionID) {
        LogPrint("cloakpay", "NXFINALTX -- message doesn't match current CloakPay session: nSessionID: %d  nMsgSessionID: %d\n",
                 nSessionID, nMsgSessionID);
        return;
    }
    LogPrint("cloakpay", "NXFINALTX -- txNew %s", txNew.ToString());
    // The result needs no handling, because SignFinalTransaction cleans up after its own refusals.
    // The signatures go back to pfrom, whose address was matched above.
    SignFinalTransaction(txNew, pfrom, connman);
}

void CCloakPayClient::ProcessCompleted(CNode* pfrom, CDataStream& vRecv)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXCOMPLETE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    // Tested apart from IsFrom, which also fails without a valid masternode, so that the mismatch
    // below is logged just when there is an address to compare with.
    if (!infoMixingMasternode.fValid) return;
    if (!IsFrom(infoMixingMasternode, pfrom)) {
        LogPrint("cloakpay", "NXCOMPLETE -- message doesn't match current Masternode: infoMixingMasternode=%s  addr=%s\n",
                 infoMixingMasternode.addr.ToString(), pfrom->peerAddr.ToString());
        return;
    }
    int32_t nMsgSessionID = 0;
    int32_t nMsgMessageID = 0;
    vRecv >> nMsgSessionID >> nMsgMessageID;
    if (!InBounds(nMsgMessageID, MSG_POOL_MAX)) {
        LogPrint("cloakpay", "NXCOMPLETE -- nMsgMessageID is out of bounds: %d\n", nMsgMessageID);
        return;
    }
    // CompletedTransaction gets just the message number and could not tell sessions apart, so a
    // completion for another session has to be dropped here.
    if (nMsgSessionID != nSessionID) {
        LogPrint("cloakpay", "NXCOMPLETE -- message doesn't match current CloakPay session: nSessionID: %d  nMsgSessionID: %d\n",
                 nSessionID, nMsgSessionID);
        return;
    }
    const PoolMessage nMessageID = static_cast<PoolMessage>(nMsgMessageID);
    LogPrint("cloakpay", "NXCOMPLETE -- nMsgSessionID %d  nMsgMessageID %d (%s)\n", nMsgSessionID, nMsgMessageID,
             CCloakPay::GetMessageByID(nMessageID));
    CompletedTransaction(nMessageID);
}
