// A masternode's signed vote on one governance object: for one signal (funding, validity,
// deletion, endorsement) one outcome (yes, no, abstain). Arrives in "govobjvote", lives in its
// object's vote file and in the manager's caches.
//
// Wire form: the masternode input (CTxIn), the parent hash, the outcome (int32), the signal
// (int32), the time (int64) and the signature. The hash takes the signal before the outcome and
// leaves the signature out, so re-signing keeps it. A plain value: no lock; IsValid takes the
// masternode list's lock, Relay the connection manager's.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_VOTE_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_VOTE_H

#include "governance/peer_limited_bytes.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/script_ids.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;

// Votes dated more than this ahead of the network-adjusted now are refused.
inline constexpr int64_t GOVERNANCE_VOTE_MAX_TIME_AHEAD = 60 * 60;

enum VoteSignal : int32_t {
    VOTE_SIGNAL_NONE = 0,
    VOTE_SIGNAL_FUNDING = 1,
    VOTE_SIGNAL_VALID = 2,
    VOTE_SIGNAL_DELETE = 3,
    VOTE_SIGNAL_ENDORSED = 4,
    // 5..15 are reserved (NOOP1..NOOP11), 16..35 custom (CUSTOM1..CUSTOM20).
    VOTE_SIGNAL_CUSTOM1 = 16,
    VOTE_SIGNAL_CUSTOM20 = 35,
};

enum VoteOutcome : int32_t {
    VOTE_OUTCOME_NONE = 0,
    VOTE_OUTCOME_YES = 1,
    VOTE_OUTCOME_NO = 2,
    VOTE_OUTCOME_ABSTAIN = 3,
};

// "NONE" for any number outside 0..35.
std::string VoteSignalName(int32_t nSignal);
// "error" for any number outside 0..3.
std::string VoteOutcomeName(int32_t nOutcome);
// Exactly "yes", "no", "abstain"; anything else is VOTE_OUTCOME_NONE.
int32_t VoteOutcomeFromText(const std::string& strOutcome);

class CGovernanceVote
{
public:
    // Memory only. keyIdChecked: the masternode key the signature was last checked against (null
    // until then); fValid: whether it held under that key.
    bool fValid = true;
    bool fSynced = false;
    CKeyID keyIdChecked;
    int32_t nSignal = VOTE_SIGNAL_NONE;
    CTxIn vinMasternode;
    uint256 hashParent;
    int32_t nOutcome = VOTE_OUTCOME_NONE;
    int64_t nTime = 0;
    std::vector<unsigned char> vchSig;

    CGovernanceVote() = default;
    // A local vote: empty script, final sequence, the network-adjusted now.
    CGovernanceVote(const COutPoint& outpointMasternode, const uint256& hashParentIn, int32_t nSignalIn,
                    int32_t nOutcomeIn);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vinMasternode);
        ::Serialize(s, hashParent);
        ::Serialize(s, nOutcome);
        ::Serialize(s, nSignal);
        ::Serialize(s, nTime);
        ::Serialize(s, vchSig);
    }
    // A cut stream throws the stream's end-of-data error. From a peer, an input script or a
    // signature longer than a compact one is malformed (peer_limited_bytes.h).
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        PeerLimitedBytes<CScript> script(vinMasternode.scriptSig, 0, "Governance vote input script");
        PeerLimitedBytes<std::vector<unsigned char>> signature(vchSig, MAX_GOVERNANCE_SIGNATURE_SIZE,
                                                               "Governance vote signature");
        ::Unserialize(s, vinMasternode.prevout);
        ::Unserialize(s, script);
        ::Unserialize(s, vinMasternode.nSequence);
        ::Unserialize(s, hashParent);
        ::Unserialize(s, nOutcome);
        ::Unserialize(s, nSignal);
        ::Unserialize(s, nTime);
        ::Unserialize(s, signature);
    }

    // Input (outpoint, script, sequence), parent, outcome, signal and time; not the signature or
    // the flags.
    friend bool operator==(const CGovernanceVote& a, const CGovernanceVote& b);
    friend bool operator!=(const CGovernanceVote& a, const CGovernanceVote& b) { return !(a == b); }
    // No vote orders before another: the orphan caches keep one vote per key by this.
    friend bool operator<(const CGovernanceVote&, const CGovernanceVote&) { return false; }

    const COutPoint& GetMasternodeOutpoint() const { return vinMasternode.prevout; }
    const uint256& GetParentHash() const { return hashParent; }
    int32_t GetSignal() const { return nSignal; }
    int32_t GetOutcome() const { return nOutcome; }
    int64_t GetTimestamp() const { return nTime; }

    // Computed on every call.
    uint256 GetHash() const;
    // "<outpoint short>|<parent hex>|<signal>|<outcome>|<time>": no script, sequence or signature.
    std::string SignedText() const;
    // Signs and verifies at once; false (logged) when either fails.
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    // What a peer may send: an input without a script and a signature no longer than a compact
    // one. A file read may hold votes that are not (the loader drops them).
    bool IsWellFormed() const;
    // Whether what the hash covers refuses the vote, whatever its signature: a time more than an
    // hour ahead of the network-adjusted now, a signal outside 0 to 4 or an outcome outside 0 to
    // 3. Only such a refusal holds for every copy under the hash. No lock, no log.
    bool HasInvalidContent() const;
    // No invalid content (logged under "gobject" when there is), a listed masternode and, when
    // asked, its signature. Takes the masternode list's lock.
    bool IsValid(bool fSignatureCheck) const;
    // IsValid with the signature check, which runs only when the masternode's listed key is not
    // the one last checked against; the check's outcome is kept (keyIdChecked, fValid).
    bool IsValidUnderListedKey();
    // Announces the vote to peers of 70206 or newer once the masternode sync has finished.
    void Relay(CConnman& connman) const;
    // "<input>:<time>:<outcome name>:<signal name>".
    std::string ToString() const;

    // "funding", "valid", "delete", "endorsed", or a decimal 16..35; anything else is 0 (a text
    // that is no number is logged).
    static int32_t ConvertVoteSignal(const std::string& strVoteSignal);

private:
    // No invalid content and a listed masternode: its key.
    bool FindListedKey(CPubKey& pubKeyMasternode) const;
    bool IsSignedBy(const CPubKey& pubKeyMasternode) const;
};

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_VOTE_H
