/*
 * Builds, signs, checks and announces one masternode's payment vote. A local vote goes from the
 * constructor through Sign to Relay. A received one is judged by two separate checks: IsValid
 * looks at the payee's form and the voter's standing in masternodeRegistry, and CheckSignature
 * tests the signature against a key the caller supplies. Both sides build the signed message with
 * SignedText, so a change there invalidates existing signatures. The vote holds no lock of its
 * own, and the helpers at the end turn keys into payee scripts and scripts into address text.
 */
#include "masternode/masternode_payment_vote.h"

#include "chain/chainstate_globals.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "primitives/hash_writer.h"
#include "script/standard.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "textforms/script_asm.h"
#include "util/format.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/process_settings.h"

namespace {

// The hash leaves the signature out and a refused vote is not kept: one vote's bytes with any
// signature can be sent again and again.
PeerLogSite badSignatureLog("CMasternodePaymentVote::CheckSignature -- Got bad Masternode payment signature",
                            "mnpayments");

} // namespace

CMasternodePaymentVote::CMasternodePaymentVote(const COutPoint& outpointVoter, int nBlockHeightIn,
                                               const CScript& payeeIn)
    : vinVoter(outpointVoter), nBlockHeight(nBlockHeightIn), payee(payeeIn)
{
}

uint256 CMasternodePaymentVote::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    // Field order and types are part of the hash: another order would give the same vote a
    // different store key and inventory hash than peers compute.
    ss << payee << nBlockHeight << vinVoter.prevout;
    return ss.GetHash();
}

std::string CMasternodePaymentVote::SignedText() const
{
    return vinVoter.prevout.ToStringShort() + std::to_string(nBlockHeight) + ScriptToAsmStr(payee, false);
}

// On a failed self-check vchSig may already be filled, and IsVerified looks only for a non-empty
// signature, so a caller must drop the vote when this returns false, as ProcessBlock does.
bool CMasternodePaymentVote::Sign()
{
    const std::string strMessage = SignedText();
    if (!CMessageSigner::SignMessage(strMessage, vchSig, localMasternode.Key())) {
        LogPrintf("CMasternodePaymentVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checking against the local public key catches a key pair that doesn't match before peers see
    // the vote.
    if (!CMessageSigner::VerifyMessage(localMasternode.PubKey(), vchSig, strMessage, strError)) {
        LogPrintf("CMasternodePaymentVote::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodePaymentVote::CheckSignature(const CPubKey& pubKeyMasternode, int nValidationHeight,
                                            int& nDosRet) const
{
    nDosRet = 0;
    std::string strError;
    if (CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), strError)) return true;
    // Only a vote for a future height can be judged against a synced list; older votes may come
    // from masternodes that have since changed keys.
    if (IsMasternodeListSynced() && nBlockHeight > nValidationHeight) nDosRet = PAYMENT_VOTE_BAN_SCORE;
    badSignatureLog.Log("ERROR: CMasternodePaymentVote::CheckSignature -- Got bad Masternode payment signature, "
                        "masternode=%s, error: %s\n",
                        vinVoter.prevout.ToStringShort(), strError);
    return false;
}

bool CMasternodePaymentVote::HasStandardPayee() const
{
    CTxDestination dest;
    // The script is decoded to an address and rebuilt from it. Only a byte-for-byte match passes,
    // so a script that pays the same address in another form is refused.
    return ExtractDestination(payee, dest) && GetScriptForDestination(dest) == payee;
}

bool CMasternodePaymentVote::IsValid(CNode* pnode, int nValidationHeight, std::string& strErrorRet,
                                     CConnman& connman) const
{
    // The signed text shows the payee's operations, not its bytes: a copy with the same script in
    // another push form would carry a good signature, count for a payee its voter never named and
    // use up the voter's vote for the height.
    if (!HasStandardPayee()) {
        strErrorRet = "Payee is not the standard script of an address";
        return false;
    }
    CMasternodeInfo info;
    if (!masternodeRegistry.FindInfo(vinVoter.prevout, info)) {
        strErrorRet = FormatToString("Unknown Masternode: prevout=%s", vinVoter.prevout.ToStringShort());
        // While the list is still syncing an unknown voter may simply not have arrived yet, so its
        // announcement is requested only after the sync.
        if (IsMasternodeListSynced()) masternodeRegistry.AskForMN(pnode, vinVoter.prevout, connman);
        return false;
    }
    // With nValidationHeight 1000, a vote for 1000 or later needs MinPaymentProtocol(), while one
    // for 999 needs only 70206.
    const int nMinRequiredProtocol =
        nBlockHeight >= nValidationHeight ? MinPaymentProtocol() : PAYMENT_PROTOCOL_PREVIOUS;
    if (info.nProtocolVersion < nMinRequiredProtocol) {
        strErrorRet = FormatToString("Masternode protocol is too old: nProtocolVersion=%d, nMinRequiredProtocol=%d",
                                     info.nProtocolVersion, nMinRequiredProtocol);
        return false;
    }
    // Only masternodes check the rank of votes for past heights.
    if (!fMasternodeMode && nBlockHeight < nValidationHeight) return true;

    int nRank = -1;
    // A vote for height 101 is ranked at block 0; one for height 100 would need block -1 and is
    // refused.
    const int nRankHeight = nBlockHeight - PAYMENT_RANK_DEPTH;
    if (nRankHeight < 0 ||
        !masternodeRegistry.GetMasternodeRank(vinVoter.prevout, nRank, nRankHeight, nMinRequiredProtocol)) {
        LogPrint("mnpayments", "CMasternodePaymentVote::IsValid -- Can't calculate rank for masternode %s\n",
                 vinVoter.prevout.ToStringShort());
        return false;
    }
    // Rank 10 passes. Ranks 11 to 20 are refused without ban points, which leaves room for nodes
    // whose lists differ slightly. Rank 21 costs the sender 20 points, but only for a height above
    // nValidationHeight.
    if (nRank <= PAYMENT_VOTE_RANKS) return true;
    strErrorRet = FormatToString("Masternode is not in the top %d (%d)", PAYMENT_VOTE_RANKS, nRank);
    if (nRank > PAYMENT_VOTE_BAN_RANK && nBlockHeight > nValidationHeight) {
        strErrorRet = FormatToString("Masternode is not in the top %d (%d)", PAYMENT_VOTE_BAN_RANK, nRank);
        LogPrintf("CMasternodePaymentVote::IsValid -- Error: %s\n", strErrorRet);
        if (pnode != nullptr) {
            LOCK(cs_main);
            Misbehaving(pnode->nId, PAYMENT_VOTE_BAN_SCORE);
        }
    }
    return false;
}

void CMasternodePaymentVote::Relay(CConnman& connman) const
{
    if (!IsSynced()) {
        LogPrint("mnpayments", "CMasternodePayments::Relay -- won't relay until fully synced\n");
        return;
    }
    // Only the hash is announced; a peer that lacks the vote asks for it, and CopySignedVote
    // supplies the bytes.
    connman.RelayInventory(CInv(MSG_MASTERNODE_PAYMENT_VOTE, GetHash()), PAYMENT_RELAY_PROTOCOL);
}

std::string PayeeAddressText(const CScript& payee)
{
    CTxDestination dest;
    if (!ExtractDestination(payee, dest)) return std::string();
    return CFerroxAddress(dest).ToString();
}

CScript PayeeScriptOf(const CPubKey& pubKeyCollateralAddress)
{
    // The result passes HasStandardPayee, and IsPayeeScheduled compares it byte for byte with
    // voted payees, so both depend on this exact form.
    return GetScriptForDestination(pubKeyCollateralAddress.GetID());
}
