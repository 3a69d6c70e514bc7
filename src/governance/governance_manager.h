// The node's one store of governance objects and votes: what is accepted (objects and the votes
// they hold), what waits (orphan objects of unknown masternodes, orphan votes of unknown objects,
// proposals whose collateral lacks confirmations), what was erased, the current watchdog, the
// per-masternode rate records and the hashes asked of peers. One instance: governance.
//
// Acceptance: governance_manager.cpp. Maintenance: governance_maintenance.cpp. Peer messages and
// requests: governance_messages.cpp, governance_requests.cpp.
//
// cs ("governance.cs") is recursive and guards every member; each operation takes it itself unless
// its comment says the caller holds it. Lock order: cs_main, then cs, then the masternode list's
// lock; a governance object's cs innermost. Pointers into the object map (FindObject,
// ListObjectsSince, the vote-to-object cache) are valid only while cs is held. No operation throws
// to its caller, except that ProcessMessage lets a cut payload's stream error through.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H

#include "governance/governance_exception.h"
#include "governance/governance_object.h"
#include "governance/governance_vote.h"
#include "governance/limited_cache.h"
#include "governance/orphan_vote_cache.h"
#include "governance/rate_check.h"
#include "governance/requested_hashes.h"
#include "net/endpoint.h"
#include "net/inventory.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CBlockIndex;
class CBloomFilter;
class CConnman;
class CNode;

inline constexpr uint32_t MAX_CACHE_SIZE = 1000000;
// What the votes of unknown objects may take of memory (their stored form), within the capacity.
inline constexpr size_t MAX_ORPHAN_VOTE_BYTES = 1024 * 1024;
// The hashes asked of peers and not yet received, per kind: in all and of one peer (as many as the
// node schedules for all peers together, and for one: beyond, the peer holding the most gives up its
// oldest), and how long a request is waited for.
inline constexpr size_t MAX_REQUESTED_HASHES = 50000;
inline constexpr size_t MAX_REQUESTED_HASHES_PER_PEER = 50000;
inline constexpr int64_t GOVERNANCE_REQUEST_TIMEOUT = 2 * 60;
// Orphan objects kept per unknown masternode.
inline constexpr int MAX_ORPHAN_OBJECTS_PER_MASTERNODE = 10;
inline constexpr int64_t GOVERNANCE_WATCHDOG_LIFETIME = 2 * 60 * 60;
inline constexpr int64_t GOVERNANCE_DELETION_DELAY = 10 * 60;
// Triggers and watchdogs dated further ahead are relayed once more when their time comes near.
inline constexpr int64_t GOVERNANCE_RELAY_AHEAD = 3540;
inline constexpr int64_t GOVERNANCE_MAX_FUTURE = 3600;
inline constexpr int GOVERNANCE_MIN_PEER_PROTOCOL = 70206;

// An object held back because its masternode is not listed yet.
struct GovernanceOrphanObject {
    CGovernanceObject object;
    int64_t nExpiryTime;
    int32_t nPeerId;
};

class CGovernanceManager
{
public:
    using object_m_t = std::map<uint256, CGovernanceObject>;
    using vote_cache_t = CLimitedCacheMap<uint256, CGovernanceObject*>;
    using orphan_vote_cache_t = COrphanVoteCache<uint256>;

    static const std::string SERIALIZATION_VERSION_STRING;

    mutable CCriticalSection cs;

    int64_t nTimeLastDiff = 0;
    int nCachedBlockHeight = 0;
    object_m_t mapObjects;
    std::map<uint256, int64_t> mapErasedGovernanceObjects;
    std::map<uint256, GovernanceOrphanObject> mapMasternodeOrphanObjects;
    std::map<COutPoint, int> mapMasternodeOrphanCounter;
    object_m_t mapPostponedObjects;
    std::set<uint256> setAdditionalRelayObjects;
    std::map<uint256, int64_t> mapWatchdogObjects;
    uint256 nHashWatchdogCurrent;
    int64_t nTimeWatchdogCurrent = 0;
    vote_cache_t cmapVoteToObject{MAX_CACHE_SIZE};
    CLimitedCacheMap<uint256, CGovernanceVote> cmapInvalidVotes{MAX_CACHE_SIZE};
    orphan_vote_cache_t cmmapOrphanVotes{MAX_CACHE_SIZE, MAX_ORPHAN_VOTE_BYTES, MAX_ORPHAN_VOTES_PER_PEER};
    std::map<COutPoint, CRateCheckRecord> mapLastMasternodeObject;
    CRequestedHashes setRequestedObjects{MAX_REQUESTED_HASHES, MAX_REQUESTED_HASHES_PER_PEER, GOVERNANCE_REQUEST_TIMEOUT};
    CRequestedHashes setRequestedVotes{MAX_REQUESTED_HASHES, MAX_REQUESTED_HASHES_PER_PEER, GOVERNANCE_REQUEST_TIMEOUT};
    // Per peer, the objects whose votes it was offered and the time (GetTime) until which a
    // request for them gets no answer. A peer's entries go when it leaves.
    std::map<int32_t, std::map<uint256, int64_t>> mapVoteSyncsServed;
    // Per object, the peers asked for its votes and the time before which each is not asked
    // again. Only the synchronisation driver's thread uses it (RequestGovernanceObjectVotes).
    std::map<uint256, std::map<CNetEndpoint, int64_t>> mapAskedRecently;

    CGovernanceManager() = default;
    virtual ~CGovernanceManager() = default;
    CGovernanceManager(const CGovernanceManager&) = delete;
    CGovernanceManager& operator=(const CGovernanceManager&) = delete;

    // ---- Store and acceptance.

    // Validates and stores the object; pfrom is the sender (null for local and held-back objects).
    // Takes cs_main, then cs.
    void AddGovernanceObject(CGovernanceObject& govobj, CConnman& connman, CNode* pfrom = nullptr);
    // Routes the vote to its stored object; false with the exception filled when refused. A vote
    // of an unknown object is held back within the orphan bounds, counted against pfrom's share.
    bool ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception, CConnman& connman);
    // ProcessVote without a sender, then the relay (outside cs) of an accepted vote.
    bool ProcessAndRelayVote(const CGovernanceVote& vote, CGovernanceException& exception, CConnman& connman);
    // Whether a trigger or watchdog of its masternode comes at an acceptable rate; fRateCheckBypassed
    // tells that a known-good masternode was let through without the window (fForce clear).
    bool MasternodeRateCheck(const CGovernanceObject& govobj, bool fUpdateFailStatus, bool fForce,
                             bool& fRateCheckBypassed);
    bool MasternodeRateCheck(const CGovernanceObject& govobj, bool fUpdateFailStatus = false);
    // The first postponement of a hash stays.
    void PostponeObject(const CGovernanceObject& govobj);

    // The caller holds cs while it uses the pointer.
    CGovernanceObject* FindObject(const uint256& nHash);
    std::vector<CGovernanceVote> ListObjectVotes(const uint256& nParentHash);
    // Created at or after nMoreThanTime, in hash order; the caller holds cs while it uses them.
    std::vector<CGovernanceObject*> ListObjectsSince(int64_t nMoreThanTime);
    // The votes in force of the masternode (every listed masternode for a null outpoint).
    std::vector<CGovernanceVote> CollectCurrentVotes(const uint256& nParentHash, const COutPoint& mnCollateralOutpoint);
    int GetKnownVoteCount() const;
    std::string ToString() const;
    // After "governance.dat" was read: the vote-to-object cache and the trigger list rebuilt.
    void PrepareIndexesOnLoad();

    // Whether objects apply their vote-rate rule.
    bool RateChecksOn() const;
    // Switched off during bulk re-checks.
    void SetRateChecks(bool fOn);
    // A vote found invalid is refused at once from now on (unscored), but only when what its hash
    // covers refuses it (CGovernanceVote::HasInvalidContent); any other vote is not remembered, so
    // that its genuine copy is still taken.
    void RememberInvalidVote(const CGovernanceVote& vote);
    bool IsInvalidVote(const uint256& hashVote) const;

    // Empties the stored content (not the held-back maps, the requested sets or the rate switch).
    void Clear();

    // The content of "governance.dat": the version text, the erased hashes, the invalid and orphan
    // votes, the objects (with their disk part in a disk stream), the watchdogs, the current
    // watchdog and the rate records. Holds cs throughout. A read empties the vote-to-object cache
    // first; a read of another version text empties the store again afterwards; then what peers'
    // messages could never have left is dropped (DropLoadedEntriesIntakeRefuses); a failed read
    // leaves what was read (the caller clears).
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        LOCK(cs);
        // Its pointers would outlive the objects a read replaces; PrepareIndexesOnLoad rebuilds it.
        if (ser_action.ForRead()) cmapVoteToObject.Clear();
        std::string strVersion = SERIALIZATION_VERSION_STRING;
        READWRITE(strVersion, mapErasedGovernanceObjects, cmapInvalidVotes, cmmapOrphanVotes, mapObjects);
        READWRITE(mapWatchdogObjects, nHashWatchdogCurrent, nTimeWatchdogCurrent, mapLastMasternodeObject);
        if (ser_action.ForRead() && strVersion != SERIALIZATION_VERSION_STRING) Clear();
        if (ser_action.ForRead()) DropLoadedEntriesIntakeRefuses();
    }

    // ---- Maintenance.

    // A new tip outside initial download: the height noted and, with a connection manager, the
    // postponed proposals re-checked. Without cs_main.
    void UpdatedBlockTip(const CBlockIndex* pindex, CConnman* connman);
    void CheckPostponedObjects(CConnman& connman);
    // The five-minute step of the maintenance thread.
    void RunMaintenance(CConnman& connman);
    // Requests unanswered for GOVERNANCE_REQUEST_TIMEOUT go.
    void ExpireRequests();
    void ExpireOrphanVotes();
    // Re-evaluates objects, expires watchdogs and deleted objects, trims the erased hashes. Takes
    // the masternode list's lock first and alone, then cs_main and cs.
    void UpdateCachesAndClean();
    // After masternodes joined the list.
    void RecheckOrphanObjects(CConnman& connman);
    void RecheckOrphanVotes(CConnman& connman);

    // ---- Peer messages and requests.

    // "govsync", "govobj" and "govobjvote"; every other command is ignored.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    // The answer to "govsync": the announcements, then the "ssc" counts. Takes cs, not cs_main;
    // each vote was checked when taken, and its signature is checked again only when its
    // masternode's listed key changed since (CGovernanceVote::IsValidUnderListedKey). A request
    // for one object with a filter that matches every vote gets the object alone, each time;
    // with any other filter the object and its votes the filter lacks and the peer has not heard
    // of, once per peer and object within the fulfilled-request lifetime (a repeat gets nothing).
    void Sync(CNode* pfrom, const uint256& nProp, const CBloomFilter& filter, CConnman& connman);
    // Whether an announced object (17) or vote (18) is to be requested. Nothing is recorded: a
    // hash counts as requested once the request goes out (NoteInventoryRequested).
    bool ConfirmInventoryRequest(const CInv& inv);
    // The object or vote was asked of the peer now; its arrival is taken within
    // GOVERNANCE_REQUEST_TIMEOUT (node clock, never mocked), and not after the peer left.
    void NoteInventoryRequested(const CInv& inv, int32_t nPeer);
    // Whether the hash was requested of the peer and that request is still open; it is no longer.
    // A copy from a peer that was not asked for it takes nothing, another peer's request stays.
    bool TakeObjectRequest(const uint256& nHash, int32_t nPeer);
    bool TakeVoteRequest(const uint256& nHash, int32_t nPeer);
    // The peer left: what it was asked for and what it was offered.
    void ForgetPeer(int32_t nPeer);
    bool KnowsObjectHash(const uint256& nHash) const;
    bool KnowsVoteHash(const uint256& nHash) const;
    bool SerializeObjectByHash(const uint256& nHash, CDataStream& ss) const;
    bool SerializeVoteByHash(const uint256& nHash, CDataStream& ss) const;
    // One "govsync" for the object; with fUseFilter the votes already held are left out.
    void RequestGovernanceObject(CNode* pfrom, const uint256& nHash, CConnman& connman, bool fUseFilter = false);
    void RequestOrphanObjects(CConnman& connman);
    // The objects still to ask about; -1 for no peer, -2 for no object.
    int RequestGovernanceObjectVotes(const std::vector<CNode*>& vNodesCopy, CConnman& connman);
    // -3 for a peer below the governance protocol.
    int RequestObjectVotesFromPeer(CNode* pnode, CConnman& connman);

private:
    bool fRateChecksEnabled = true;

    // After a read, at the network-adjusted now: invalid votes that would not be remembered now
    // (stored under another hash, malformed, or refused by nothing their hash covers); orphan
    // votes expiring later than intake sets; objects with an oversized signature or a deletion
    // time below 0 or more than an hour ahead; and the votes of objects intake would refuse
    // (CGovernanceObject::DropVotesIntakeRefuses). Requires cs.
    void DropLoadedEntriesIntakeRefuses();

    // Require cs (and cs_main for the first).
    bool UpdateCurrentWatchdog(CGovernanceObject& watchdogNew);
    void UpdateRateRecord(const CGovernanceObject& govobj);
    void RetryOrphanVotes(CGovernanceObject& govobj, CConnman& connman);
    void RebuildVoteIndex();
    void ReaddCachedTriggers();
    // Steps of UpdateCachesAndClean; require cs_main and cs.
    void ExpireWatchdogs(int64_t nNow);
    // Whether the peer may be offered the object's votes now; a yes is recorded. Requires cs.
    bool TakeVoteSyncTurn(int32_t nPeer, const uint256& nHash);
    void EraseObject(object_m_t::iterator it);
    // The message handlers; ProcessMessage checked the common conditions.
    void ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessObject(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessVoteMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
};

// Switches the manager's rate checks off for its lifetime and restores the previous value.
class CRateChecksOff
{
public:
    explicit CRateChecksOff(CGovernanceManager& managerIn);
    ~CRateChecksOff();
    CRateChecksOff(const CRateChecksOff&) = delete;
    CRateChecksOff& operator=(const CRateChecksOff&) = delete;

private:
    CGovernanceManager& manager;
    bool fPrevious;
};

// Seconds of one superblock cycle on the selected network.
int64_t GovernanceCycleSeconds();

extern CGovernanceManager governance;

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H
