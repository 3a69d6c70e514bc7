/*
 * Creates, signs, checks, names and relays masternode votes. IsValid and IsValidUnderListedKey
 * first apply the rules on time, signal and outcome, then look up the voting masternode's key in
 * masternodeRegistry, and only then verify the signature over SignedText. IsValidUnderListedKey
 * keeps the last signature result in the vote for reuse, while IsValid stores nothing. The hash
 * identifies the vote in announcements, and the separate text form is what the key signs. A newly
 * built vote carries no signature until Sign is called.
 */
#include "governance/governance_vote.h"

#include "masternode/masternode_entry.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/log.h"

#include <boost/lexical_cast.hpp>

namespace {

// The lowest protocol a peer needs to be offered governance items.
constexpr int GOVERNANCE_RELAY_MIN_PROTOCOL = 70206;

} // namespace

std::string VoteSignalName(int32_t nSignal)
{
    switch (nSignal) {
    case VOTE_SIGNAL_FUNDING: return "FUNDING";
    case VOTE_SIGNAL_VALID: return "VALID";
    case VOTE_SIGNAL_DELETE: return "DELETE";
    case VOTE_SIGNAL_ENDORSED: return "ENDORSED";
    default: break;
    }
    // The offsets start each range at 1: signal 5 is NOOP1, 15 is NOOP11, 16 is CUSTOM1 and 35 is
    // CUSTOM20.
    if (nSignal >= 5 && nSignal <= 15) return "NOOP" + std::to_string(nSignal - 4);
    if (nSignal >= VOTE_SIGNAL_CUSTOM1 && nSignal <= VOTE_SIGNAL_CUSTOM20) return "CUSTOM" + std::to_string(nSignal - 15);
    return "NONE";
}

std::string VoteOutcomeName(int32_t nOutcome)
{
    switch (nOutcome) {
    case VOTE_OUTCOME_NONE: return "NONE";
    case VOTE_OUTCOME_YES: return "YES";
    case VOTE_OUTCOME_NO: return "NO";
    case VOTE_OUTCOME_ABSTAIN: return "ABSTAIN";
    }
    return "error";
}

// The comparison is case-sensitive, and a caller cannot tell a mistyped word from a deliberate
// "none": both give 0.
int32_t VoteOutcomeFromText(const std::string& strOutcome)
{
    if (strOutcome == "yes") return VOTE_OUTCOME_YES;
    if (strOutcome == "no") return VOTE_OUTCOME_NO;
    if (strOutcome == "abstain") return VOTE_OUTCOME_ABSTAIN;
    return VOTE_OUTCOME_NONE;
}

CGovernanceVote::CGovernanceVote(const COutPoint& outpointMasternode, const uint256& hashParentIn, int32_t nSignalIn,
                                 int32_t nOutcomeIn)
    : nSignal(nSignalIn), vinMasternode(outpointMasternode), hashParent(hashParentIn), nOutcome(nOutcomeIn),
      nTime(GetNetworkAdjustedTime())
{
}

// Compares the same fields that GetHash covers, so equal votes share a hash even when their
// signatures differ.
bool operator==(const CGovernanceVote& a, const CGovernanceVote& b)
{
    return a.vinMasternode == b.vinMasternode && a.hashParent == b.hashParent && a.nOutcome == b.nOutcome &&
           a.nSignal == b.nSignal && a.nTime == b.nTime;
}

uint256 CGovernanceVote::GetHash() const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << vinMasternode << hashParent << nSignal << nOutcome << nTime;
    return ss.GetHash();
}

// The numbers are written in decimal, so a yes vote on funding ends in "|1|1|" and its time.
// Changing one of these fields after signing breaks the signature.
std::string CGovernanceVote::SignedText() const
{
    return vinMasternode.prevout.ToStringShort() + "|" + hashParent.ToString() + "|" + std::to_string(nSignal) + "|" +
           std::to_string(nOutcome) + "|" + std::to_string(nTime);
}

bool CGovernanceVote::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    const std::string strMessage = SignedText();
    if (!CMessageSigner::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintf("CGovernanceVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checking the fresh signature against the public key catches a key pair that does not match.
    // vchSig has already been written when this fails.
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintf("CGovernanceVote::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

namespace {

// The first rule of what the hash covers that the vote breaks.
enum class ContentFault { NONE, TOO_FAR_AHEAD, SIGNAL, OUTCOME };

ContentFault FindContentFault(const CGovernanceVote& vote)
{
    // Exactly one hour ahead still passes, and old times are not refused here.
    if (vote.nTime > GetNetworkAdjustedTime() + GOVERNANCE_VOTE_MAX_TIME_AHEAD) return ContentFault::TOO_FAR_AHEAD;
    // Custom signals 16 to 35 have names but fail this test.
    if (vote.nSignal < VOTE_SIGNAL_NONE || vote.nSignal > VOTE_SIGNAL_ENDORSED) return ContentFault::SIGNAL;
    if (vote.nOutcome < VOTE_OUTCOME_NONE || vote.nOutcome > VOTE_OUTCOME_ABSTAIN) return ContentFault::OUTCOME;
    return ContentFault::NONE;
}

} // namespace

bool CGovernanceVote::IsWellFormed() const
{
    return vinMasternode.scriptSig.empty() && vchSig.size() <= MAX_GOVERNANCE_SIGNATURE_SIZE;
}

// The answer can change with the clock: a vote dated too far ahead passes once the
// network-adjusted time catches up.
bool CGovernanceVote::HasInvalidContent() const
{
    return FindContentFault(*this) != ContentFault::NONE;
}

bool CGovernanceVote::IsValid(bool fSignatureCheck) const
{
    CPubKey pubKeyMasternode;
    if (!FindListedKey(pubKeyMasternode)) return false;
    // Without fSignatureCheck the signature is not looked at, and true means only acceptable
    // content and a listed masternode.
    return !fSignatureCheck || IsSignedBy(pubKeyMasternode);
}

// Content and listing are tested on every call, since the clock and the masternode list move on;
// only the signature check is saved.
bool CGovernanceVote::IsValidUnderListedKey()
{
    CPubKey pubKeyMasternode;
    if (!FindListedKey(pubKeyMasternode)) return false;
    const CKeyID keyId = pubKeyMasternode.GetID();
    // The first call finds a null key id and verifies; a repeat under the same key returns the
    // kept fValid, good or bad; a newly listed key brings another check.
    if (keyId != keyIdChecked) {
        fValid = IsSignedBy(pubKeyMasternode);
        keyIdChecked = keyId;
    }
    return fValid;
}

bool CGovernanceVote::FindListedKey(CPubKey& pubKeyMasternode) const
{
    switch (FindContentFault(*this)) {
    case ContentFault::NONE: break;
    case ContentFault::TOO_FAR_AHEAD:
        LogPrint("gobject", "CGovernanceVote::IsValid -- vote is too far ahead of current time - %s - nTime %lli - Max Time %lli\n",
                 GetHash().ToString(), nTime, GetNetworkAdjustedTime() + GOVERNANCE_VOTE_MAX_TIME_AHEAD);
        return false;
    case ContentFault::SIGNAL:
        LogPrint("gobject", "CGovernanceVote::IsValid -- Client attempted to vote on invalid signal(%d) - %s\n", nSignal,
                 GetHash().ToString());
        return false;
    case ContentFault::OUTCOME:
        LogPrint("gobject", "CGovernanceVote::IsValid -- Client attempted to vote on invalid outcome(%d) - %s\n",
                 nOutcome, GetHash().ToString());
        return false;
    }
    CMasternodeInfo info;
    if (!masternodeRegistry.FindInfo(vinMasternode.prevout, info)) {
        LogPrint("gobject", "CGovernanceVote::IsValid -- Unknown Masternode - %s\n", vinMasternode.prevout.ToStringShort());
        return false;
    }
    pubKeyMasternode = info.pubKeyMasternode;
    return true;
}

bool CGovernanceVote::IsSignedBy(const CPubKey& pubKeyMasternode) const
{
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), strError)) {
        LogPrintf("CGovernanceVote::IsValid -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

// An announcement skipped before the sync ends is dropped, not queued. What goes out is the vote's
// hash as inventory, not the vote itself.
void CGovernanceVote::Relay(CConnman& connman) const
{
    if (!IsSynced()) {
        LogPrint("gobject", "CGovernanceVote::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.RelayInventory(CInv(MSG_GOVERNANCE_OBJECT_VOTE, GetHash()), GOVERNANCE_RELAY_MIN_PROTOCOL);
}

std::string CGovernanceVote::ToString() const
{
    return vinMasternode.ToString() + ":" + std::to_string(nTime) + ":" + VoteOutcomeName(nOutcome) + ":" +
           VoteSignalName(nSignal);
}

int32_t CGovernanceVote::ConvertVoteSignal(const std::string& strVoteSignal)
{
    if (strVoteSignal == "funding") return VOTE_SIGNAL_FUNDING;
    if (strVoteSignal == "valid") return VOTE_SIGNAL_VALID;
    if (strVoteSignal == "delete") return VOTE_SIGNAL_DELETE;
    if (strVoteSignal == "endorsed") return VOTE_SIGNAL_ENDORSED;
    try {
        const int32_t nSignal = boost::lexical_cast<int32_t>(strVoteSignal);
        // A plain "2" is a number outside the custom range, so it gives 0 without a log line;
        // signal 2 needs the word "valid". Text such as "16x", or a number too large for int32,
        // throws and is logged.
        if (nSignal >= VOTE_SIGNAL_CUSTOM1 && nSignal <= VOTE_SIGNAL_CUSTOM20) return nSignal;
    } catch (const boost::bad_lexical_cast& e) {
        LogPrintf("CGovernanceVote::ConvertVoteSignal: error : %s\n", e.what());
    }
    return VOTE_SIGNAL_NONE;
}
