// The mixing server's second half: the participants' entries, the final transaction and its
// signatures, and the commit.
#include "cloakpay/cloakpay_server.h"

#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "cloakpay/final_tx_order.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/active_masternode.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "primitives/coins.h"
#include "script/script_flags.h"
#include "script/sigchecker.h"
#include "script/verify.h"
#include "serialize/version.h"
#include "textforms/script_asm.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "validation/chainstate_queries.h"
#include "validation/mempool_accept.h"

#include <algorithm>

namespace {

// The flags a participant's signature of the final transaction is checked with.
constexpr unsigned int MIXING_SCRIPT_VERIFY_FLAGS =
    SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICTENC | SCRIPT_ENABLE_SIGHASH_FORKID;

// The start of a scriptSig's assembly text, as the log lines show it.
std::string ShortScriptText(const CScript& script) { return ScriptToAsmStr(script, false).substr(0, 24); }

// The priority a mixing transaction gets in the pool, so that its zero fee passes. Requires cs_main.
void PrioritiseMixingTransaction(const uint256& hash)
{
    mempool.PrioritiseTransaction(hash, hash.ToString(), MIXING_PRIORITY_DELTA, MIXING_FEE_DELTA);
}

// A dry run through the pool, as for collaterals. Requires cs_main.
bool PassesDryRun(const CTransaction& tx)
{
    // The reason for a refusal stays in this local state; callers get only the yes or no.
    CValidationState state;
    return AcceptToMemoryPool(mempool, state, tx, false, nullptr, false, true, true);
}

} // namespace

// Takes a participant's entry through CheckEntry and then AddEntry, answering the sender after
// each outcome. The two failures weigh differently: an entry refused by CheckEntry only brings its
// sender a rejection, while one refused by AddEntry resets the session for everybody. A test that
// must not end the session therefore belongs in CheckEntry.
void CCloakPayServer::ProcessEntry(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXVIN -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_INCOMPATIBLE_VERSION, connman);
        return;
    }
    if (!IsSessionFull()) {
        LogPrintf("NXVIN -- session not complete!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_SESSION_INCOMPLETE, connman);
        return;
    }
    CNocMixEntry entry;
    vRecv >> entry;
    LogPrint("cloakpay", "NXVIN -- txCollateral %s", entry.txCollateral.ToString());

    PoolMessage nMessageID = MSG_NO_ERROR;
    // The address is that of the connection the entry arrived on. IsParticipant and
    // SendToParticipants later find the participant by it, so it must be set before the entry is
    // checked and stored.
    entry.addr = pfrom->peerAddr;
    if (!CheckEntry(entry, nMessageID)) {
        SendStatusUpdate(pfrom, STATUS_REJECTED, nMessageID, connman);
        return;
    }
    nMessageID = MSG_NO_ERROR;
    if (AddEntry(entry, nMessageID)) {
        SendStatusUpdate(pfrom, STATUS_ACCEPTED, nMessageID, connman);
        // The entry just added may be the last one needed, in which case CheckPool builds and
        // sends the final transaction before the status goes out.
        CheckPool(connman);
        RelayStatus(STATUS_ACCEPTED, connman);
    } else {
        SendStatusUpdate(pfrom, STATUS_REJECTED, nMessageID, connman);
        ResetSession();
    }
}

// Runs from the cheap tests of membership and size to the coin lookups and the dry run under
// cs_main, stopping at the first failure with its reason in nMessageIDRet; on success that
// argument is left alone. The entry is not const because each input gets its scriptPrevOut here,
// which IsInputScriptSigValid needs when the signatures arrive.
bool CCloakPayServer::CheckEntry(CNocMixEntry& entry, PoolMessage& nMessageIDRet)
{
    // Only an admitted participant without an entry yet, in the session's denomination, may go
    // on: otherwise any peer could reset the session or get honest entries refused.
    const uint256 hashCollateral = entry.txCollateral.GetHash();
    const bool fAdmitted = std::any_of(vecSessionCollaterals.begin(), vecSessionCollaterals.end(),
                                       [&](const CTransaction& tx) { return tx.GetHash() == hashCollateral; });
    const bool fHasEntry = std::any_of(vecSessionEntries.begin(), vecSessionEntries.end(),
                                       [&](const CNocMixEntry& e) { return e.txCollateral.GetHash() == hashCollateral; });
    if (!fAdmitted || fHasEntry) {
        LogPrintf("NXVIN -- collateral not admitted to the session or already used!\n");
        nMessageIDRet = MSG_INVALID_COLLATERAL;
        return false;
    }
    // One entry per peer, as one place per peer: a peer holding two admitted collaterals does not
    // become two participants.
    if (IsParticipant(entry.addr)) {
        LogPrint("cloakpay", "NXVIN -- peer already has an entry in the session: addr=%s\n", entry.addr.ToString());
        nMessageIDRet = MSG_ALREADY_HAVE_INPUT;
        return false;
    }
    if (CCloakPay::DenominationBitsForOutputs(entry.vecTxOut, false) != nSessionDenom) {
        LogPrintf("NXVIN -- outputs not of the session's denomination!\n");
        nMessageIDRet = MSG_INCOMPATIBLE_TX;
        return false;
    }

    if (entry.vecMixTxIn.size() > MIXING_ENTRY_MAX_SIZE || entry.vecTxOut.size() > MIXING_ENTRY_MAX_SIZE) {
        if (entry.vecMixTxIn.size() > MIXING_ENTRY_MAX_SIZE) {
            LogPrintf("NXVIN -- ERROR: too many inputs! %d/%d\n", entry.vecMixTxIn.size(), MIXING_ENTRY_MAX_SIZE);
        } else {
            LogPrintf("NXVIN -- ERROR: too many outputs! %d/%d\n", entry.vecTxOut.size(), MIXING_ENTRY_MAX_SIZE);
        }
        nMessageIDRet = MSG_ENTRY_TOO_LARGE;
        return false;
    }
    if (!IsOutputsCompatibleWithSessionDenom(entry.vecTxOut)) {
        LogPrintf("NXVIN -- not compatible with existing transactions!\n");
        nMessageIDRet = MSG_INCOMPATIBLE_TX;
        return false;
    }

    // The entry is tried as a transaction of its own, so a bad one is found before it is merged
    // with those of the other participants.
    CMutableTransaction txCheck;
    CAmount nValueIn = 0;
    CAmount nValueOut = 0;
    for (const CTxOut& txout : entry.vecTxOut) {
        nValueOut += txout.nValue;
        txCheck.vout.push_back(txout);
        // A pay-to-key-hash script is 25 bytes: two opcodes, a push byte, the 20-byte hash and two
        // more opcodes. The length test gives other sizes their own message; a 25-byte script of
        // another shape falls to the next test.
        if (txout.scriptPubKey.size() != 25) {
            LogPrintf("NXVIN -- non-standard pubkey detected! scriptPubKey=%s\n", ScriptToAsmStr(txout.scriptPubKey, false));
            nMessageIDRet = MSG_NONSTANDARD_PUBKEY;
            return false;
        }
        if (!txout.scriptPubKey.IsPayToPublicKeyHash()) {
            LogPrintf("NXVIN -- invalid script! scriptPubKey=%s\n", ScriptToAsmStr(txout.scriptPubKey, false));
            nMessageIDRet = MSG_INVALID_SCRIPT;
            return false;
        }
    }
    for (CMixTxIn& txin : entry.vecMixTxIn) {
        txCheck.vin.push_back(txin);
        LogPrint("cloakpay", "NXVIN -- txin=%s\n", txin.ToString());
        Coin coin;
        if (!GetUTXOCoin(txin.prevout, coin)) {
            LogPrintf("NXVIN -- missing input! tx=%s\n", txCheck.ToStringShort());
            nMessageIDRet = MSG_MISSING_TX;
            return false;
        }
        nValueIn += coin.out.nValue;
        // Taken from the coin found here and kept in the entry, because the signature is checked
        // against this script much later.
        txin.scriptPrevOut = coin.out.scriptPubKey;
    }
    // The sums must match exactly in both directions: inputs of 1000 against outputs of 999 would
    // leave a fee of 1 and are refused, and so are outputs of 1001.
    if (nValueIn != nValueOut) {
        LogPrintf("NXVIN -- there should be no fee in mixing tx! fees: %lld, tx=%s", nValueIn - nValueOut,
                  txCheck.ToString());
        nMessageIDRet = MSG_FEES_TOO_HIGH;
        return false;
    }

    const CTransaction tx(txCheck);
    // cs_main stays held from setting the priority until it is cleared, so the dry run sees it and
    // no other holder of the lock does.
    LOCK(cs_main);
    PrioritiseMixingTransaction(tx.GetHash());
    const bool fValid = PassesDryRun(tx);
    // The check transaction never enters the pool: its priority must not outlive the check.
    mempool.ClearPrioritisation(tx.GetHash());
    if (!fValid) {
        LogPrintf("NXVIN -- transaction not valid! tx=%s", txCheck.ToString());
        nMessageIDRet = MSG_INVALID_TX;
        return false;
    }
    return true;
}

// Compares the denomination bits of the outputs with those of each stored entry. They must be
// equal, not merely overlap: 5 (binary 101) against 4 (binary 100) fails although they share a
// bit. Bits of 0 are refused even when there are no entries yet; any other value then passes.
bool CCloakPayServer::IsOutputsCompatibleWithSessionDenom(const std::vector<CTxOut>& vecTxOut) const
{
    const int nDenom = CCloakPay::DenominationBitsForOutputs(vecTxOut, false);
    if (nDenom == 0) return false;
    for (const CNocMixEntry& entry : vecSessionEntries) {
        const int nEntryDenom = CCloakPay::DenominationBitsForOutputs(entry.vecTxOut, false);
        LogPrintf("CCloakPayServer::IsOutputsCompatibleWithSessionDenom -- vecTxOut denom %d, entry.vecTxOut denom %d\n",
                  nDenom, nEntryDenom);
        if (nDenom != nEntryDenom) return false;
    }
    return true;
}

// Stores an entry that passed CheckEntry, after tests of its own for null inputs, the collateral,
// the room left and inputs already in the session. Those refusals set nMessageIDRet; off a
// masternode it returns false and leaves the argument as it was. Nothing in the session changes
// until every test has passed.
bool CCloakPayServer::AddEntry(const CNocMixEntry& entry, PoolMessage& nMessageIDRet)
{
    if (!fMasternodeMode) return false;
    for (const CMixTxIn& txin : entry.vecMixTxIn) {
        if (txin.prevout.IsNull()) {
            LogPrint("cloakpay", "CCloakPayServer::AddEntry -- input not valid!\n");
            nMessageIDRet = MSG_INVALID_INPUT;
            return false;
        }
    }
    if (!CCloakPay::IsCollateralValid(entry.txCollateral)) {
        LogPrint("cloakpay", "CCloakPayServer::AddEntry -- collateral not valid!\n");
        nMessageIDRet = MSG_INVALID_COLLATERAL;
        return false;
    }
    if (static_cast<int>(vecSessionEntries.size()) >= Params().PoolMaxTransactions()) {
        LogPrint("cloakpay", "CCloakPayServer::AddEntry -- entries is full!\n");
        nMessageIDRet = MSG_ENTRIES_FULL;
        return false;
    }
    for (const CMixTxIn& txin : entry.vecMixTxIn) {
        LogPrint("cloakpay", "looking for txin -- %s\n", txin.ToString());
        // The entries are merged into one transaction, which may not spend the same output twice,
        // so an outpoint held by any stored entry rules the new one out.
        for (const CNocMixEntry& other : vecSessionEntries) {
            for (const CMixTxIn& otherTxIn : other.vecMixTxIn) {
                if (otherTxIn.prevout == txin.prevout) {
                    LogPrint("cloakpay", "CCloakPayServer::AddEntry -- found in txin\n");
                    nMessageIDRet = MSG_ALREADY_HAVE_INPUT;
                    return false;
                }
            }
        }
    }
    vecSessionEntries.push_back(entry);
    LogPrint("cloakpay", "CCloakPayServer::AddEntry -- adding entry\n");
    nMessageIDRet = MSG_ENTRIES_ADDED;
    // Taken from MixingTimeMillis, so a test clock governs this time too.
    nLastStepTime = MixingTimeMillis();
    return true;
}

// Moves the session on by at most one step: a full set of entries leads to the final transaction,
// a full set of signatures to the commit. It runs after each stored entry and after each message
// whose signatures were all taken, and leaves a session that is not ready as it is.
void CCloakPayServer::CheckPool(CConnman& connman)
{
    if (!fMasternodeMode) return;
    LogPrint("cloakpay", "CCloakPayServer::CheckPool -- entries count %lu\n", vecSessionEntries.size());
    // With a maximum of 3, the first two entries change nothing and the third builds the
    // transaction.
    if (nState == POOL_STATE_ACCEPTING_ENTRIES &&
        static_cast<int>(vecSessionEntries.size()) >= Params().PoolMaxTransactions()) {
        LogPrint("cloakpay", "CCloakPayServer::CheckPool -- FINALIZE TRANSACTIONS\n");
        CreateFinalTransaction(connman);
        return;
    }
    if (nState == POOL_STATE_SIGNING && IsSignaturesComplete()) {
        LogPrint("cloakpay", "CCloakPayServer::CheckPool -- SIGNING\n");
        CommitFinalTransaction(connman);
    }
}

// Merges the inputs and outputs of all entries, sorts them and sends the result out for signing.
// The session enters the signing state only if it is still alive after the relay, since a
// participant out of reach makes SendToParticipants relay a rejection.
void CCloakPayServer::CreateFinalTransaction(CConnman& connman)
{
    LogPrint("cloakpay", "CCloakPayServer::CreateFinalTransaction -- FINALIZE TRANSACTIONS\n");
    CMutableTransaction txNew;
    for (const CNocMixEntry& entry : vecSessionEntries) {
        txNew.vout.insert(txNew.vout.end(), entry.vecTxOut.begin(), entry.vecTxOut.end());
        for (const CMixTxIn& txin : entry.vecMixTxIn) txNew.vin.push_back(static_cast<const CTxIn&>(txin));
    }
    // Sorting also removes the grouping by entry, which would show whose outputs belong to whose
    // inputs. It must come before the relay, because the participants sign the transaction in this
    // order.
    SortFinalTransaction(txNew);
    // Kept before the relay: arriving scriptSigs are verified against this copy and then written
    // into it.
    finalMutableTransaction = txNew;
    LogPrint("cloakpay", "CCloakPayServer::CreateFinalTransaction -- finalMutableTransaction=%s",
             finalMutableTransaction.ToString());
    RelayFinalTransaction(CTransaction(finalMutableTransaction), connman);
    // Nobody could be reached: the session is gone, and no signing may hold off the next one.
    if (nSessionID == 0) return;
    SetState(POOL_STATE_SIGNING);
}

// Sends one message to each participant in turn, with the session number in front of the other
// arguments. It stops at the first one that cannot be reached: of three participants with the
// second gone, the first has the message already and the third is not tried. Callers must
// therefore expect that the session may have been rejected when this returns.
template <typename... Args>
void CCloakPayServer::SendToParticipants(const char* pszCaller, const char* pszCommand, CConnman& connman,
                                         const Args&... args)
{
    LogPrint("cloakpay", "CCloakPayServer::%s -- nSessionID: %d  nSessionDenom: %d (%s)\n", pszCaller, nSessionID,
             nSessionDenom, CCloakPay::DenominationsText(nSessionDenom));
    for (const CNocMixEntry& entry : vecSessionEntries) {
        const bool fReached = connman.ForNodeByAddress(entry.addr, [&](CNode* pnode) {
            connman.SendMsg(pnode, PROTOCOL_VERSION, 0, pszCommand, static_cast<int32_t>(nSessionID), args...);
            return true;
        });
        if (!fReached) {
            RelayStatus(STATUS_REJECTED, connman);
            // The relayed rejection may have ended the session and emptied the entries this loop
            // walks, so the loop must not go on.
            return;
        }
    }
}

void CCloakPayServer::RelayFinalTransaction(const CTransaction& txFinal, CConnman& connman)
{
    SendToParticipants("RelayFinalTransaction", NetCommand::NXF, connman, txFinal);
}

void CCloakPayServer::RelayCompletedTransaction(PoolMessage nMessageID, CConnman& connman)
{
    // The cast fixes the width on the wire at 32 bits, whatever type the enum is stored in.
    SendToParticipants("RelayCompletedTransaction", NetCommand::NXC, connman, static_cast<int32_t>(nMessageID));
}

// Adds the sender's signed inputs one at a time and calls CheckPool once all were taken. The first
// refused one ends the message: if the second of three fails, the first stays recorded, the third
// is not looked at and CheckPool does not run.
void CCloakPayServer::ProcessSignatures(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIN_MIXING_PROTO_VERSION) {
        LogPrintf("NXSIGNFINALTX -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    // Signatures count only while the session is signing, and only from its participants: anyone
    // else's, or a participant's that comes too late, is dropped unread and unanswered.
    if (nState != POOL_STATE_SIGNING || !IsParticipant(pfrom->peerAddr)) {
        LogPrint("cloakpay", "NXSIGNFINALTX -- not from a participant of a signing session, dropped: nState: %d, addr=%s\n",
                 static_cast<int>(nState), pfrom->peerAddr.ToString());
        return;
    }
    std::vector<CTxIn> vecTxIn;
    vRecv >> vecTxIn;
    LogPrint("cloakpay", "NXSIGNFINALTX -- vecTxIn.size() %s\n", vecTxIn.size());
    int nTxInIndex = 0;
    const int nTxInsCount = static_cast<int>(vecTxIn.size());
    for (const CTxIn& txin : vecTxIn) {
        ++nTxInIndex;
        if (!AddScriptSig(txin)) {
            LogPrint("cloakpay", "NXSIGNFINALTX -- AddScriptSig() failed at %d/%d, session: %d\n", nTxInIndex,
                     nTxInsCount, nSessionID);
            // Only the sender hears of its refused signature; the session waits for the others
            // until its time-out.
            SendStatusUpdate(pfrom, STATUS_REJECTED, MSG_NO_ERROR, connman);
            return;
        }
        LogPrint("cloakpay", "NXSIGNFINALTX -- AddScriptSig() %d/%d success\n", nTxInIndex, nTxInsCount);
    }
    CheckPool(connman);
}

// Knows a participant by the address its entry came from. A peer whose collateral was admitted but
// whose entry is not stored yet does not count.
bool CCloakPayServer::IsParticipant(const CNetEndpoint& endpoint) const
{
    return std::any_of(vecSessionEntries.begin(), vecSessionEntries.end(),
                       [&](const CNocMixEntry& entry) { return entry.addr == endpoint; });
}

// Records one signed input in two places: finalMutableTransaction, which the commit uses, and the
// entry holding that input, where IsSignaturesComplete and ChargeFees look for fSigned. The two
// must stay in step, or a session could count as complete while its transaction lacks a signature.
// Success is reported only when an entry took the script.
bool CCloakPayServer::AddScriptSig(const CTxIn& txinNew)
{
    const std::string strScript = ShortScriptText(txinNew.scriptSig);
    LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- scriptSig=%s\n", strScript);
    for (const CNocMixEntry& entry : vecSessionEntries) {
        for (const CMixTxIn& txin : entry.vecMixTxIn) {
            // A scriptSig equal to one already held is refused, so sending the same signature
            // again counts as a failure.
            if (txin.scriptSig == txinNew.scriptSig) {
                LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- already exists\n");
                return false;
            }
        }
    }
    // Verification comes before either copy is written, so a bad script leaves both untouched.
    if (!IsInputScriptSigValid(txinNew)) {
        LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- Invalid scriptSig\n");
        return false;
    }
    LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- scriptSig=%s new\n", strScript);
    for (CTxIn& txin : finalMutableTransaction.vin) {
        // A signature also covers its input's sequence number, so that must match as well as the
        // outpoint.
        if (txin.prevout == txinNew.prevout && txin.nSequence == txinNew.nSequence) {
            txin.scriptSig = txinNew.scriptSig;
            LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- adding to finalMutableTransaction, scriptSig=%s\n",
                     strScript);
        }
    }
    for (CNocMixEntry& entry : vecSessionEntries) {
        if (entry.AddScriptSig(txinNew)) {
            LogPrint("cloakpay", "CCloakPayServer::AddScriptSig -- adding to entries, scriptSig=%s\n", strScript);
            return true;
        }
    }
    LogPrintf("CCloakPayServer::AddScriptSig -- Couldn't set sig!\n");
    return false;
}

// Tries the scriptSig in a copy of the final transaction, at the place its input has there. Two
// lookups by outpoint feed the check: the entry gives the script being spent, as CheckEntry noted
// it, and the final transaction gives the input's index. If either is missing, the script is
// refused.
bool CCloakPayServer::IsInputScriptSigValid(const CTxIn& txin) const
{
    const CMixTxIn* pEntryTxIn = nullptr;
    for (const CNocMixEntry& entry : vecSessionEntries) {
        for (const CMixTxIn& mixTxIn : entry.vecMixTxIn) {
            if (mixTxIn.prevout == txin.prevout) pEntryTxIn = &mixTxIn;
        }
    }
    const auto itFinal = std::find_if(finalMutableTransaction.vin.begin(), finalMutableTransaction.vin.end(),
                                      [&](const CTxIn& finalTxIn) { return finalTxIn.prevout == txin.prevout; });
    if (pEntryTxIn == nullptr || itFinal == finalMutableTransaction.vin.end()) {
        LogPrint("cloakpay", "CCloakPayServer::IsInputScriptSigValid -- Failed to find matching input in pool, %s\n",
                 txin.ToString());
        return false;
    }
    // The index must be the one after sorting: an entry's first input may stand at index 4 of the
    // final transaction, and the signature is checked for that position.
    const unsigned int nTxInIndex = static_cast<unsigned int>(itFinal - finalMutableTransaction.vin.begin());
    LogPrint("cloakpay", "CCloakPayServer::IsInputScriptSigValid -- verifying scriptSig %s\n",
             ShortScriptText(txin.scriptSig));
    CMutableTransaction txNew = finalMutableTransaction;
    txNew.vin[nTxInIndex].scriptSig = txin.scriptSig;
    if (!VerifyScript(txin.scriptSig, pEntryTxIn->scriptPrevOut, MIXING_SCRIPT_VERIFY_FLAGS,
                      MutableTransactionSignatureChecker(&txNew, nTxInIndex))) {
        LogPrint("cloakpay", "CCloakPayServer::IsInputScriptSigValid -- VerifyScript() failed on input %d\n",
                 nTxInIndex);
        return false;
    }
    LogPrint("cloakpay", "CCloakPayServer::IsInputScriptSigValid -- Successfully validated input and scriptSig\n");
    return true;
}

// One unsigned input anywhere is enough for false. With no entries the result is true, so
// CheckPool tests the state first.
bool CCloakPayServer::IsSignaturesComplete() const
{
    for (const CNocMixEntry& entry : vecSessionEntries) {
        for (const CMixTxIn& txin : entry.vecMixTxIn) {
            if (!txin.fSigned) return false;
        }
    }
    return true;
}

// Checks the completed transaction with a dry run, then stores it as a masternode broadcast,
// announces it and tells the participants. The pool is only asked here, not given the transaction.
// Valid or not, the session is reset last, because the relays and the random charges still read
// its entries and collaterals.
void CCloakPayServer::CommitFinalTransaction(CConnman& connman)
{
    if (!fMasternodeMode) return;
    const CTransaction txFinal(finalMutableTransaction);
    const uint256 hashTx = txFinal.GetHash();
    LogPrint("cloakpay", "CCloakPayServer::CommitFinalTransaction -- finalTransaction=%s", txFinal.ToString());

    bool fValid = false;
    {
        TRY_LOCK(cs_main, lockMain);
        PrioritiseMixingTransaction(hashTx);
        // The dry run is made only with cs_main in hand. If another thread holds the lock, the &&
        // skips the run, fValid stays false and the session ends as it does for an invalid
        // transaction.
        fValid = lockMain.OwnsLock() && PassesDryRun(txFinal);
    }
    if (!fValid) {
        LogPrintf("CCloakPayServer::CommitFinalTransaction -- AcceptToMemoryPool() error: Transaction not valid\n");
        RelayCompletedTransaction(MSG_INVALID_TX, connman);
        ResetSession();
        return;
    }

    LogPrintf("CCloakPayServer::CommitFinalTransaction -- CREATING NXTX\n");
    // A broadcast already stored under this hash is left as it is, and is announced below all the
    // same.
    if (!CCloakPay::FindNXTX(hashTx).IsSet()) {
        CNocmixBroadcastTx nxtx;
        nxtx.tx = txFinal;
        nxtx.vin = CTxIn(localMasternode.Outpoint());
        nxtx.sigTime = GetNetworkAdjustedTime();
        nxtx.Sign(localMasternode.Key(), localMasternode.PubKey()); // stored signed or not
        CCloakPay::StoreNXTX(nxtx);
    }

    LogPrintf("CCloakPayServer::CommitFinalTransaction -- TRANSMITTING NXTX\n");
    // Announced only after it is stored, so that a peer asking for the hash can be served from the
    // store.
    connman.RelayInventory(CInv(MSG_NXTX, hashTx), MIN_MIXING_PROTO_VERSION);
    RelayCompletedTransaction(MSG_SUCCESS, connman);
    ChargeRandomFees(connman);
    LogPrint("cloakpay", "CCloakPayServer::CommitFinalTransaction -- COMPLETED -- RESETTING\n");
    ResetSession();
}
