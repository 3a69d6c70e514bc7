// A governance object: a proposal (backed by a burnt 5 QVX collateral), a trigger or a watchdog
// (signed by a masternode). Its content is JSON carried as hex; its identity is a hash over the
// content and signature (not the collateral hash, not the type). It holds its votes: the current
// vote of each masternode per signal, orphan votes of unknown masternodes and the vote file.
//
// Wire form ("govobj"): parent hash, revision (int32), time (int64), collateral hash, data hex
// (at most 16384 characters on reading), type (int32), masternode input, signature. A disk stream
// adds the deletion time, the expired flag, the vote records and the vote file.
//
// Locks: cs guards the signed text, Sign and CheckSignature; everything else runs under the
// caller's locks (the manager's cs, cs_main for the collateral check). Lock order: cs_main,
// governance.cs, the masternode list's cs, this cs innermost.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_OBJECT_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_OBJECT_H

#include "governance/governance_exception.h"
#include "governance/governance_vote.h"
#include "governance/orphan_vote_cache.h"
#include "governance/peer_limited_bytes.h"
#include "governance/vote_file.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/sync.h"

#include <univalue.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class CConnman;
class CNode;

enum GovernanceObjectType : int32_t {
    GOVERNANCE_OBJECT_UNKNOWN = 0,
    GOVERNANCE_OBJECT_PROPOSAL = 1,
    GOVERNANCE_OBJECT_TRIGGER = 2,
    GOVERNANCE_OBJECT_WATCHDOG = 3,
};

// The subtype of a trigger.
inline constexpr int GOVERNANCE_TRIGGER_SUBTYPE_SUPERBLOCK = 1000;
inline constexpr size_t MAX_GOVERNANCE_OBJECT_DATA_SIZE = 16384;
inline constexpr CAmount GOVERNANCE_PROPOSAL_FEE_TX = 5 * PILTS_PER_COIN;
inline constexpr int GOVERNANCE_FEE_CONFIRMATIONS = 6;
inline constexpr int GOVERNANCE_MIN_RELAY_FEE_CONFIRMATIONS = 1;
inline constexpr int64_t GOVERNANCE_ORPHAN_EXPIRATION_TIME = 600;
inline constexpr int64_t GOVERNANCE_UPDATE_MIN = 60 * 60;
inline constexpr int GOVERNANCE_VOTE_PENALTY = 20;

// Orphan votes any peer can send: what one peer may have held back at a time in each cache, and
// what the votes of unknown masternodes may take of one object's memory (their stored form).
inline constexpr size_t MAX_ORPHAN_VOTES_PER_PEER = 500;
inline constexpr size_t MAX_OBJECT_ORPHAN_VOTE_BYTES = 512 * 1024;

// A masternode's vote in force on one signal.
struct VoteInstance {
    int32_t nOutcome = 0;
    int64_t nUpdateTime = 0;
    int64_t nVoteTime = 0;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nOutcome, nUpdateTime, nVoteTime);
    }
};

// A masternode's votes on one object, by signal.
struct VoteRecord {
    std::map<int32_t, VoteInstance> mapInstances;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(mapInstances);
    }
};

class CGovernanceObject
{
public:
    using vote_instance_m_t = std::map<int32_t, VoteInstance>;
    using vote_m_t = std::map<COutPoint, VoteRecord>;
    using orphan_votes_t = COrphanVoteCache<COutPoint>;

    mutable CCriticalSection cs;

    CGovernanceObject();
    CGovernanceObject(const uint256& hashParentIn, int32_t nRevisionIn, int64_t nTimeIn,
                      const uint256& hashCollateralIn, const std::string& strDataHexIn);
    // A new lock; the vote maps and the vote file are copied into independent ones.
    CGovernanceObject(const CGovernanceObject& other);
    CGovernanceObject& operator=(const CGovernanceObject&) = delete;

    // Exchanges the content fields and the vote-derived flags; input, signature, local validity,
    // vote maps and vote file stay.
    void swap(CGovernanceObject& other);

    // ---- Record.

    int32_t GetObjectType() const { return nObjectType; }
    int GetObjectSubtype() const;
    const uint256& GetParentHash() const { return hashParent; }
    int32_t GetRevision() const { return nRevision; }
    int64_t GetCreationTime() const { return nTime; }
    int64_t GetDeletionTime() const { return nDeletionTime; }
    const uint256& GetCollateralHash() const { return hashCollateral; }
    const CTxIn& GetMasternodeVin() const { return vinMasternode; }
    const std::vector<unsigned char>& GetSignature() const { return vchSig; }
    // No longer than a compact signature, as a peer's copy must be.
    bool HasWellFormedSignature() const { return vchSig.size() <= MAX_GOVERNANCE_SIGNATURE_SIZE; }
    const std::string& GetDataAsHex() const { return strDataHex; }
    std::string GetDataAsString() const;
    void SetMasternodeInput(const COutPoint& outpoint);
    // Tests and the store set these directly.
    void SetSignature(const std::vector<unsigned char>& vchSigIn) { vchSig = vchSigIn; }

    bool IsSetCachedFunding() const { return fCachedFunding; }
    bool IsSetCachedValid() const { return fCachedValid; }
    bool IsSetCachedDelete() const { return fCachedDelete; }
    bool IsSetCachedEndorsed() const { return fCachedEndorsed; }
    bool IsSetDirtyCache() const { return fDirtyCache; }
    bool IsSetExpired() const { return fExpired; }
    void SetExpired() { fExpired = true; }
    void SetDeletionTime(int64_t nTime) { nDeletionTime = nTime; }
    // Expired from now on; the deletion clock starts at nNow unless it runs already.
    void ExpireAt(int64_t nNow)
    {
        fExpired = true;
        if (nDeletionTime == 0) nDeletionTime = nNow;
    }
    // The tallies and the local validity are to be recomputed.
    void MarkDirtyCache() { fDirtyCache = true; }
    bool IsUnparsable() const { return fUnparsable; }
    bool IsCachedLocalValid() const { return fCachedLocalValidity; }
    const std::string& GetLocalValidityError() const { return strLocalValidityError; }
    const CGovernanceVoteFile& GetVoteFile() const { return voteFile; }
    const orphan_votes_t& GetOrphanVotes() const { return mapOrphanVotes; }
    const vote_m_t& GetVoteRecords() const { return mapVoteRecords; }
    // For the store's readers and tests: the instance of a masternode's signal, made when absent.
    VoteInstance& VoteInstanceOf(const COutPoint& outpoint, int32_t nSignal)
    {
        return mapVoteRecords[outpoint].mapInstances[nSignal];
    }

    // ---- Data.

    // The parsed data into objRet (an empty object first; a failed read leaves what the reader left).
    void GetData(UniValue& objRet) const;
    // The second element of the first element of the data; an empty object for empty data.
    // Throws the JSON library's error or std::out_of_range on another shape.
    UniValue GetJSONObject() const;
    // The type from the data's "type"; a failure sets fUnparsable (logged), the type stays.
    void LoadData();

    // ---- Identity and signature.

    // Computed on every call.
    uint256 ComputeHash() const;
    std::string SignedText() const;
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;
    // Announces the object to peers of 70206 or newer once the masternode sync has finished.
    void Relay(CConnman& connman) const;

    // ---- Validity, collateral, votes and tallies.

    CAmount GetMinCollateralFee() const;
    // The caller holds cs_main.
    bool IsCollateralValid(std::string& strError, bool& fMissingConfirmations) const;
    bool CheckLocally(std::string& strError, bool& fMissingMasternode, bool& fMissingConfirmations,
                      bool fCheckCollateral) const;
    bool CheckLocally(std::string& strError, bool fCheckCollateral) const;
    // Takes cs_main.
    void RefreshLocalValidity();
    // False with the exception filled when the vote is refused. A vote of an unknown masternode is
    // held back within the orphan bounds, counted against pfrom's share. A copy from pfrom refused
    // for its signature alone ends the request for its hash (mapAskedForTimes), so the next
    // announcer is asked at once: pfrom is given only on the message-handler thread. An accepted
    // vote replaces the masternode's earlier vote on its signal in the vote file. Takes
    // governance.cs through RateChecksOn; the caller may hold it already.
    bool ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception, CConnman& connman);
    void CheckOrphanVotes(CConnman& connman);
    void ClearMasternodeVotes();
    // After a file read: drops the votes of the vote file that no peer may send
    // (CGovernanceVote::IsWellFormed) or dated after nMaxVoteTime, and the vote instances with a
    // time after it, as vote intake would never have taken them; and every vote but the newest of
    // a masternode on a signal, as intake keeps no other.
    void DropVotesIntakeRefuses(int64_t nMaxVoteTime);
    // The hashes of the votes fWanted picks whose masternode is listed and whose signature holds
    // under its listed key, newest first. A signature is checked again only when the key changed
    // since its last check (CGovernanceVote::IsValidUnderListedKey).
    std::vector<uint256> ListServableVoteHashes(const std::function<bool(const uint256&)>& fWanted);
    bool GetVoteRecord(const COutPoint& outpoint, vote_instance_m_t& mapInstancesRet) const;
    int CountMatchingVotes(int32_t nSignal, int32_t nOutcome) const;
    int GetYesCount(int32_t nSignal) const { return CountMatchingVotes(nSignal, VOTE_OUTCOME_YES); }
    int GetNoCount(int32_t nSignal) const { return CountMatchingVotes(nSignal, VOTE_OUTCOME_NO); }
    int GetAbstainCount(int32_t nSignal) const { return CountMatchingVotes(nSignal, VOTE_OUTCOME_ABSTAIN); }
    int GetAbsoluteYesCount(int32_t nSignal) const { return GetYesCount(nSignal) - GetNoCount(nSignal); }
    int GetAbsoluteNoCount(int32_t nSignal) const { return GetNoCount(nSignal) - GetYesCount(nSignal); }
    void RecomputeCachedFlags();

    // ---- Streams.

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int)
    {
        // From a peer, a signature longer than a compact one is malformed (peer_limited_bytes.h).
        PeerLimitedBytes<std::vector<unsigned char>> signature(vchSig, MAX_GOVERNANCE_SIGNATURE_SIZE,
                                                               "Governance object signature");
        READWRITE(hashParent, nRevision, nTime, hashCollateral, LIMITED_STRING(strDataHex, MAX_GOVERNANCE_OBJECT_DATA_SIZE));
        READWRITE(nObjectType, vinMasternode, signature);
        if (nType & SER_DISK) {
            LogPrint("gobject", "CGovernanceObject::SerializationOp Reading/writing votes from/to disk\n");
            if (ser_action.ForRead()) mapVoteRecords.clear();
            READWRITE(nDeletionTime, fExpired, mapVoteRecords, voteFile);
            LogPrint("gobject", "CGovernanceObject::SerializationOp hash = %s, vote count = %d\n",
                     ComputeHash().ToString(), voteFile.GetVoteCount());
        }
    }

private:
    int32_t nObjectType = GOVERNANCE_OBJECT_UNKNOWN;
    uint256 hashParent;
    int32_t nRevision = 0;
    int64_t nTime = 0;
    int64_t nDeletionTime = 0;
    uint256 hashCollateral;
    std::string strDataHex;
    CTxIn vinMasternode;
    std::vector<unsigned char> vchSig;
    bool fCachedLocalValidity = false;
    std::string strLocalValidityError;
    bool fCachedFunding = false;
    bool fCachedValid = true;
    bool fCachedDelete = false;
    bool fCachedEndorsed = false;
    bool fDirtyCache = true;
    bool fExpired = false;
    bool fUnparsable = false;
    vote_m_t mapVoteRecords;
    orphan_votes_t mapOrphanVotes{0, MAX_OBJECT_ORPHAN_VOTE_BYTES, MAX_ORPHAN_VOTES_PER_PEER};
    CGovernanceVoteFile voteFile;
};

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_OBJECT_H
