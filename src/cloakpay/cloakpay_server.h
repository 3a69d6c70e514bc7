// CCloakPayServer: the mixing session a masternode runs for wallets, one at a time. It admits
// wallets with their collaterals ("nxa"), announces the session ("nxq"), learns other
// masternodes' announcements, takes the participants' entries ("nxi"), sends out the final
// transaction ("nxf"), collects the signatures ("nxs"), commits and announces the transaction,
// tells everyone the outcome ("nxsu", "nxc"), and charges the collaterals of participants that
// did not do their part, and at random those of a completed session. One instance: mixingServer.
//
// Locks: every handler run and timer step holds cs_nocmix for its whole run ("nxq" alone only
// tries it and drops the announcement when it is busy); under it the server takes cs_main, the
// masternode list's lock, cs_vNodes and cs_mapnxtx, never the other way round. A node not
// running as a masternode ignores every message.
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_SERVER_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_SERVER_H

#include "cloakpay/cloakpay_base.h"
#include "net/endpoint.h"
#include "serialize/streams.h"

#include <cstddef>
#include <string>
#include <vector>

class CConnman;
class CNode;

class CCloakPayServer : public CCloakPayBase
{
public:
    // The collaterals of the wallets admitted to the session, in admission order.
    std::vector<CTransaction> vecSessionCollaterals;
    // The endpoints of the peers that "nxa" admitted to the session: each holds one place.
    std::vector<CNetEndpoint> vecSessionPeers;

    CCloakPayServer();

    // "nxa", "nxq", "nxi" and "nxs"; nothing unless the node runs as a masternode, outside lite
    // mode, with the chain synchronised. A cut payload throws the stream's error; the session is
    // as it was before the message.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

    // The timer steps of the server thread. Each takes cs_nocmix.
    void CheckTimeout(CConnman& connman);
    void CheckForCompleteQueue(CConnman& connman);

    // Empties the collaterals and their peers too. Requires cs_nocmix.
    void ResetSession();

    // ---- The session's steps; each requires cs_nocmix.

    bool IsAcceptableDenomAndCollateral(int nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet) const;
    bool CreateNewSession(int nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet, CConnman& connman);
    // A collateral that is, or spends a coin of, one already admitted is refused with
    // MSG_ALREADY_HAVE_INPUT: one wallet, one place.
    bool AddUserToExistingSession(int nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet);
    // ERROR and SUCCESS are refused on a masternode (logged).
    void SetState(PoolState nStateNew);
    // P collaterals: the session is full.
    bool IsSessionFull() const;

    void SendStatusUpdate(CNode* pnode, PoolStatusUpdate nStatusUpdate, PoolMessage nMessageID,
                          CConnman& connman) const;
    // "nxsu" to every participant; when some cannot be reached, "nxsu" rejected to the others;
    // when none can, the session is reset without charges.
    void RelayStatus(PoolStatusUpdate nStatusUpdate, CConnman& connman, PoolMessage nMessageID = MSG_NO_ERROR);

    bool IsOutputsCompatibleWithSessionDenom(const std::vector<CTxOut>& vecTxOut) const;
    bool AddEntry(const CNocMixEntry& entry, PoolMessage& nMessageIDRet);
    void CheckPool(CConnman& connman);
    void CreateFinalTransaction(CConnman& connman);
    void RelayFinalTransaction(const CTransaction& txFinal, CConnman& connman);
    bool AddScriptSig(const CTxIn& txinNew);
    bool IsInputScriptSigValid(const CTxIn& txin) const;
    bool IsSignaturesComplete() const;
    void CommitFinalTransaction(CConnman& connman);
    void RelayCompletedTransaction(PoolMessage nMessageID, CConnman& connman);
    void ChargeFees(CConnman& connman);
    void ChargeRandomFees(CConnman& connman);

private:
    void ProcessAccept(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessEntry(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessSignatures(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    // Whether the endpoint is the one recorded with one of the session's entries.
    bool IsParticipant(const CNetEndpoint& endpoint) const;
    // Whether the collateral is an admitted one or spends a coin that one of them spends.
    bool SharesCoinWithSession(const CTransaction& txCollateral) const;
    // The checks of an entry (its addr the sender's endpoint) before it is added, filling its
    // inputs' scriptPrevOut; false with the reason.
    bool CheckEntry(CNocMixEntry& entry, PoolMessage& nMessageIDRet);
    // "nxf" or "nxc" to every participant until one cannot be reached (then RelayStatus).
    template <typename... Args>
    void SendToParticipants(const char* pszCaller, const char* pszCommand, CConnman& connman, const Args&... args);
    // Offers the collateral to the pool for real and relays it when taken. Requires cs_main.
    void Charge(const CTransaction& txCollateral, const char* pszCaller, CConnman& connman) const;
};

extern CCloakPayServer mixingServer;

// The body of "zorvane-cp-server": returns at once in lite mode and on any call after the first
// in the process; else the two timer steps once a second while the chain is synchronised and no
// shutdown was requested, until interrupted. connman must outlive the thread.
void ThreadMixingServer(CConnman* connman);

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_SERVER_H
