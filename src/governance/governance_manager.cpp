// The store's acceptance of objects and votes, its lookups and its summary.
#include "governance/governance_manager.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "governance/governance_triggers.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "mining/masternode_mining_hooks.h"
#include "net/node.h"
#include "serialize/arith_uint256.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/saturating.h"
#include "util/time.h"

CGovernanceManager governance;

const std::string CGovernanceManager::SERIALIZATION_VERSION_STRING = "CGovernanceManager-Version-12";

namespace {

// Rate limits: a little above two objects per cycle (triggers) or per hour (watchdogs).
constexpr double MAX_OBJECTS_PER_PERIOD = 2.2;
constexpr int64_t WATCHDOG_RATE_PERIOD = 3600;

// A peer chooses how often these come; every line with -debug=gobject.
PeerLogSite oldInvalidVoteLog("CGovernanceManager::ProcessVote -- Old invalid vote", "gobject");
PeerLogSite unknownParentLog("CGovernanceManager::ProcessVote -- Unknown parent object", "gobject");

} // namespace

int64_t GovernanceCycleSeconds()
{
    const Consensus::Params& params = Params().GetConsensus();
    // The cast comes before the multiplication so that the product is computed in 64 bits. A cycle
    // of 1,000 blocks at 150 seconds gives 150,000.
    return static_cast<int64_t>(params.nSuperblockCycle) * params.nPowTargetSpacing;
}

// Remembers the earlier setting instead of assuming it was on, because these guards nest:
// RecheckOrphanObjects holds one while AddGovernanceObject reaches RetryOrphanVotes, which makes
// another. The inner one restores "off", and only the outer one turns the checks on again.
CRateChecksOff::CRateChecksOff(CGovernanceManager& managerIn) : manager(managerIn), fPrevious(managerIn.RateChecksOn())
{
    manager.SetRateChecks(false);
}

CRateChecksOff::~CRateChecksOff()
{
    manager.SetRateChecks(fPrevious);
}

bool CGovernanceManager::RateChecksOn() const
{
    // Guards are also created by code that already holds cs, so cs must allow the same thread to
    // lock it again.
    LOCK(cs);
    return fRateChecksEnabled;
}

void CGovernanceManager::SetRateChecks(bool fOn)
{
    LOCK(cs);
    fRateChecksEnabled = fOn;
}

void CGovernanceManager::RememberInvalidVote(const CGovernanceVote& vote)
{
    // A vote refused for some other reason must not be remembered, because the cache blocks every
    // later copy with the same hash, a good one included.
    if (!vote.HasInvalidContent()) return;
    LOCK(cs);
    cmapInvalidVotes.Insert(vote.GetHash(), vote);
}

bool CGovernanceManager::IsInvalidVote(const uint256& hashVote) const
{
    LOCK(cs);
    return cmapInvalidVotes.Contains(hashVote);
}

void CGovernanceManager::Clear()
{
    // One lock covers the whole reset: cmapVoteToObject points into mapObjects and holds dangling
    // pointers between the two clears.
    LOCK(cs);
    LogPrint("gobject", "Governance object manager was cleared\n");
    mapObjects.clear();
    mapErasedGovernanceObjects.clear();
    mapWatchdogObjects.clear();
    nHashWatchdogCurrent = uint256();
    nTimeWatchdogCurrent = 0;
    cmapVoteToObject.Clear();
    cmapInvalidVotes.Clear();
    cmmapOrphanVotes.Clear();
    mapLastMasternodeObject.clear();
}

// Checks the object, stores a copy, then registers, relays and records it. Nothing is returned: a
// refusal is only logged, so a caller that needs the outcome has to look the hash up. pfrom may be
// null and is used for the log and for answering a peer that sent an outdated watchdog.
void CGovernanceManager::AddGovernanceObject(CGovernanceObject& govobj, CConnman& connman, CNode* pfrom)
{
    const uint256 nHash = govobj.ComputeHash();
    const std::string strHash = nHash.ToString();
    govobj.RecomputeCachedFlags();

    LOCK2(cs_main, cs);
    std::string strError;
    // Repeated here under cs_main even if the caller has checked already, since the chain may have
    // moved on in between.
    if (!govobj.CheckLocally(strError, true)) {
        LogPrintf("CGovernanceManager::AddGovernanceObject -- invalid governance object - %s - (nCachedBlockHeight %d) \n",
                  strError, nCachedBlockHeight);
        return;
    }
    if (mapObjects.count(nHash) != 0) {
        LogPrintf("CGovernanceManager::AddGovernanceObject -- already have governance object %s\n", strHash);
        return;
    }
    LogPrint("gobject", "CGovernanceManager::AddGovernanceObject -- Adding object: hash = %s, type = %d\n", strHash,
             govobj.GetObjectType());

    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
        const int64_t nNow = GetNetworkAdjustedTime();
        const int64_t nTime = govobj.GetCreationTime();
        // The creation time must lie within one lifetime of now on either side. The stored expiry
        // is creation plus lifetime, so anything older would be overdue on arrival.
        if (nTime < nNow - GOVERNANCE_WATCHDOG_LIFETIME || nTime > nNow + GOVERNANCE_WATCHDOG_LIFETIME) {
            LogPrint("gobject", "CGovernanceManager::AddGovernanceObject -- CreationTime is out of bounds: hash = %s\n",
                     strHash);
            return;
        }
        // On success this has already expired the former watchdog and moved the current marker, so
        // it has to be the last test that can refuse the object.
        if (!UpdateCurrentWatchdog(govobj)) {
            // The sender offered a lesser watchdog, so it is told of the one held here.
            if (pfrom && !nHashWatchdogCurrent.IsNull()) {
                pfrom->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, nHashWatchdogCurrent));
            }
            LogPrint("gobject", "CGovernanceManager::AddGovernanceObject -- Watchdog not better than current: hash = %s\n",
                     strHash);
            return;
        }
    }

    // From here on only the stored copy is used. The vote index keeps its address, while callers
    // may erase their own object as soon as this returns.
    CGovernanceObject& stored = mapObjects.emplace(nHash, govobj).first->second;
    if (stored.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER) {
        governanceTriggers.AddNewTrigger(nHash);
    } else if (stored.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
        // Counted from creation, not arrival: a watchdog that comes in 600 seconds after it was
        // made has 600 seconds less to live here.
        mapWatchdogObjects[nHash] = stored.GetCreationTime() + GOVERNANCE_WATCHDOG_LIFETIME;
        LogPrint("gobject", "CGovernanceManager::AddGovernanceObject -- Added watchdog to map: hash = %s\n", strHash);
    }
    LogPrintf("AddGovernanceObject -- %s new, received form %s\n", strHash, pfrom ? pfrom->strName : "NULL");
    stored.Relay(connman);
    UpdateRateRecord(stored);
    BumpAssetLastTime("CGovernanceManager::AddGovernanceObject");
    // Comes after the insertion because accepted votes are indexed with a pointer to the stored
    // object.
    RetryOrphanVotes(stored, connman);
}

// Decides whether a new watchdog becomes the current one and, if so, switches over at once. With
// none current any candidate wins. Otherwise the candidate must be younger than
// GOVERNANCE_MAX_FUTURE, and either the current one is older than that or the candidate has the
// higher hash. Between two fresh watchdogs the hash decides, whichever came first. Expects cs to
// be held.
bool CGovernanceManager::UpdateCurrentWatchdog(CGovernanceObject& watchdogNew)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    const uint256 nHashNew = watchdogNew.ComputeHash();
    bool fReplace = nHashWatchdogCurrent.IsNull();
    // A creation time in the future gives a negative age and passes; the saturating subtraction
    // keeps extreme times from wrapping round.
    if (!fReplace && SaturatingSub(nNow, watchdogNew.GetCreationTime()) < GOVERNANCE_MAX_FUTURE) {
        fReplace = SaturatingSub(nNow, nTimeWatchdogCurrent) > GOVERNANCE_MAX_FUTURE ||
                   UintToArith256(nHashNew) > UintToArith256(nHashWatchdogCurrent);
    }
    if (!fReplace) return false;

    const auto it = mapObjects.find(nHashWatchdogCurrent);
    // Not found when there was no current watchdog or its object has been erased; there is then
    // nothing to expire.
    if (it != mapObjects.end()) {
        LogPrint("gobject", "CGovernanceManager::UpdateCurrentWatchdog -- Expiring previous current watchdog, hash = %s\n",
                 nHashWatchdogCurrent.ToString());
        it->second.ExpireAt(nNow);
    }
    nHashWatchdogCurrent = nHashNew;
    nTimeWatchdogCurrent = watchdogNew.GetCreationTime();
    LogPrint("gobject", "CGovernanceManager::UpdateCurrentWatchdog -- Current watchdog updated to: hash = %s\n",
             nHashNew.ToString());
    return true;
}

void CGovernanceManager::UpdateRateRecord(const CGovernanceObject& govobj)
{
    const int32_t nType = govobj.GetObjectType();
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG) return;
    // Creates the record on a masternode's first trigger or watchdog. Until then
    // MasternodeRateCheck finds no history and lets the object through.
    CRateCheckRecord& record = mapLastMasternodeObject[govobj.GetMasternodeVin().prevout];
    const int64_t nTime = govobj.GetCreationTime();
    (nType == GOVERNANCE_OBJECT_TRIGGER ? record.triggerBuffer : record.watchdogBuffer).AddTime(nTime);
    // Peers may refuse an object this far ahead of their clock, so it is noted for the second
    // relay that CheckPostponedObjects does once its time has come near.
    if (SaturatingSub(nTime, GetTimeSeconds()) > GOVERNANCE_RELAY_AHEAD) setAdditionalRelayObjects.insert(govobj.ComputeHash());
    // An accepted object clears an earlier failure, so unforced checks may take the short way
    // again.
    record.fStatusOK = true;
}

bool CGovernanceManager::MasternodeRateCheck(const CGovernanceObject& govobj, bool fUpdateFailStatus)
{
    bool fRateCheckBypassed = false;
    // Forced, so the rate is really computed and the bypass flag has nothing to report.
    return MasternodeRateCheck(govobj, fUpdateFailStatus, true, fRateCheckBypassed);
}

// Returns whether the object's masternode stays within its rate. Age limits come first, then the
// rate itself. fRateCheckBypassed tells the caller that true was returned without computing the
// rate, and fUpdateFailStatus decides whether an excess is remembered against the masternode.
bool CGovernanceManager::MasternodeRateCheck(const CGovernanceObject& govobj, bool fUpdateFailStatus, bool fForce,
                                             bool& fRateCheckBypassed)
{
    LOCK(cs);
    fRateCheckBypassed = false;
    const int32_t nType = govobj.GetObjectType();
    // During the sync old objects arrive in bulk and their rate says nothing about their
    // masternode.
    if (!IsSynced() || !fRateChecksEnabled) return true;
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG) return true;

    const COutPoint& outpoint = govobj.GetMasternodeVin().prevout;
    const int64_t nTimestamp = govobj.GetCreationTime();
    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nSuperblockCycleSeconds = GovernanceCycleSeconds();
    const std::string strHash = govobj.ComputeHash().ToString();

    // With a cycle of 150,000 seconds, anything stamped more than 300,000 seconds ago is refused,
    // whatever the rate.
    if (nTimestamp < nNow - 2 * nSuperblockCycleSeconds) {
        LogPrintf("CGovernanceManager::MasternodeRateCheck -- object %s rejected due to too old timestamp, masternode vin = %s, timestamp = %d, current time = %d\n",
                  strHash, outpoint.ToStringShort(), nTimestamp, nNow);
        return false;
    }
    if (nTimestamp > nNow + GOVERNANCE_MAX_FUTURE) {
        LogPrintf("CGovernanceManager::MasternodeRateCheck -- object %s rejected due to too new (future) timestamp, masternode vin = %s, timestamp = %d, current time = %d\n",
                  strHash, outpoint.ToStringShort(), nTimestamp, nNow);
        return false;
    }

    const auto it = mapLastMasternodeObject.find(outpoint);
    if (it == mapLastMasternodeObject.end()) return true;
    // The short way for a masternode in good standing; a caller that gets the bypass flag can ask
    // again with fForce.
    if (it->second.fStatusOK && !fForce) {
        fRateCheckBypassed = true;
        return true;
    }

    const bool fTrigger = nType == GOVERNANCE_OBJECT_TRIGGER;
    // A copy on purpose: the object is added on trial and must not count until UpdateRateRecord
    // enters it after acceptance.
    CRateCheckWindow window = fTrigger ? it->second.triggerBuffer : it->second.watchdogBuffer;
    // A watchdog may reach 2.2 / 3600, about 0.00061 per second; a trigger with a cycle of 150,000
    // seconds may reach about 0.0000147. A rate equal to the limit is already too high.
    const double dMaxRate = MAX_OBJECTS_PER_PERIOD / (fTrigger ? nSuperblockCycleSeconds : WATCHDOG_RATE_PERIOD);
    window.AddTime(nTimestamp);
    const double dRate = window.GetRate();
    if (dRate < dMaxRate) return true;

    LogPrintf("CGovernanceManager::MasternodeRateCheck -- Rate too high: object hash = %s, masternode vin = %s, object timestamp = %d, rate = %f, max rate = %f\n",
              strHash, outpoint.ToStringShort(), nTimestamp, dRate, dMaxRate);
    // From now on unforced checks compute the rate too, until an accepted object sets the status
    // back.
    if (fUpdateFailStatus) it->second.fStatusOK = false;
    return false;
}

// Returns true only if the parent object took the vote. A vote that is already known to be invalid
// is refused first; one without a known parent is set aside and the parent is asked for. pfrom is
// null for votes that did not come from a peer.
bool CGovernanceManager::ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception,
                                     CConnman& connman)
{
    const uint256 nHashVote = vote.GetHash();
    const uint256& nHashParent = vote.GetParentHash();
    const std::string strDetails =
        ", MN outpoint = " + vote.GetMasternodeOutpoint().ToStringShort() + ", governance object hash = " + nHashParent.ToString();
    {
        LOCK(cs);
        if (cmapInvalidVotes.Contains(nHashVote)) {
            // Refused again, but the sender is not scored for it: the refusal was earned by a copy
            // someone else may have sent.
            const std::string strMessage = "CGovernanceManager::ProcessVote -- Old invalid vote " + strDetails;
            oldInvalidVoteLog.Log("%s\n", strMessage);
            exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
            return false;
        }
        const auto it = mapObjects.find(nHashParent);
        if (it != mapObjects.end()) {
            CGovernanceObject& govobj = it->second;
            // This refusal leaves the exception as the caller passed it in, so a false result does
            // not always come with a message.
            if (govobj.IsSetCachedDelete() || govobj.IsSetExpired()) {
                LogPrint("gobject", "CGovernanceObject::ProcessVote -- ignoring vote for expired or deleted object, hash = %s\n",
                         nHashParent.ToString());
                return false;
            }
            if (!govobj.ProcessVote(pfrom, vote, exception, connman)) return false;
            // Makes the vote servable and countable. The raw pointer stays valid because
            // EraseObject purges the index before it removes an object.
            cmapVoteToObject.Insert(nHashVote, &govobj);
            if (govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
                masternodeRegistry.SetWatchdogVoteTime(vote.GetMasternodeOutpoint(), 0);
                LogPrint("gobject", "CGovernanceObject::ProcessVote -- GOVERNANCE_OBJECT_WATCHDOG vote for %s\n",
                         nHashParent.ToString());
            }
            return true;
        }
        const std::string strMessage = "CGovernanceManager::ProcessVote -- Unknown parent object " + strDetails;
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_WARNING);
        // Set aside under the parent's hash with a deadline, for RetryOrphanVotes to pick up when
        // the parent arrives. If the cache does not take the vote, the function ends here and no
        // request for the parent goes out.
        if (!cmmapOrphanVotes.Insert(nHashParent, vote_time_pair_t(vote, GetNetworkAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME),
                                     pfrom ? pfrom->nId : orphan_vote_cache_t::NO_PEER)) {
            LogPrint("gobject", "%s\n", strMessage);
            return false;
        }
    }
    // Outside cs: the request sends to the peer.
    RequestGovernanceObject(pfrom, nHashParent, connman);
    unknownParentLog.Log("%s\n", exception.GetMessage());
    return false;
}

bool CGovernanceManager::ProcessAndRelayVote(const CGovernanceVote& vote, CGovernanceException& exception,
                                             CConnman& connman)
{
    const bool fOK = ProcessVote(nullptr, vote, exception, connman);
    // Only an accepted vote is sent on; one set aside for a missing parent is relayed later, when
    // it is taken.
    if (fOK) vote.Relay(connman);
    return fOK;
}

// Expects cs to be held and the object stored in mapObjects, since its address goes into the vote
// index.
void CGovernanceManager::RetryOrphanVotes(CGovernanceObject& govobj, CConnman& connman)
{
    const uint256 nHash = govobj.ComputeHash();
    std::vector<vote_time_pair_t> vecVotePairs;
    // The votes are copied out, so erasing from the cache inside the loop does not disturb the
    // iteration.
    cmmapOrphanVotes.GetValues(nHash, vecVotePairs);

    CRateChecksOff rateChecksOff(*this);
    const int64_t nNow = GetNetworkAdjustedTime();
    for (const vote_time_pair_t& pairVote : vecVotePairs) {
        bool fRemove = false;
        // Past its deadline the vote is dropped untried. A vote that is tried and refused stays in
        // the cache for another attempt until the deadline, when ExpireOrphanVotes removes it.
        if (pairVote.second < nNow) {
            fRemove = true;
        } else {
            CGovernanceException exception;
            if (govobj.ProcessVote(nullptr, pairVote.first, exception, connman)) {
                // Indexed like any accepted vote, so that its announcement can be served.
                cmapVoteToObject.Insert(pairVote.first.GetHash(), &govobj);
                pairVote.first.Relay(connman);
                fRemove = true;
            }
        }
        if (fRemove) cmmapOrphanVotes.Erase(nHash, pairVote);
    }
}

void CGovernanceManager::PostponeObject(const CGovernanceObject& govobj)
{
    LOCK(cs);
    // If the hash is already waiting, emplace keeps the first copy and the new one is ignored.
    mapPostponedObjects.emplace(govobj.ComputeHash(), govobj);
}

// The lock ends with the call but the pointer does not, so the caller must hold cs for as long as
// it uses the object; otherwise EraseObject may free it.
CGovernanceObject* CGovernanceManager::FindObject(const uint256& nHash)
{
    LOCK(cs);
    const auto it = mapObjects.find(nHash);
    return it == mapObjects.end() ? nullptr : &it->second;
}

// Returns copies, which stay usable after the lock is gone; an unknown parent gives an empty list.
std::vector<CGovernanceVote> CGovernanceManager::ListObjectVotes(const uint256& nParentHash)
{
    LOCK(cs);
    const auto it = mapObjects.find(nParentHash);
    if (it == mapObjects.end()) return {};
    return it->second.GetVoteFile().ListVotes();
}

std::vector<CGovernanceObject*> CGovernanceManager::ListObjectsSince(int64_t nMoreThanTime)
{
    LOCK(cs);
    std::vector<CGovernanceObject*> vecObjects;
    for (auto& [nHash, govobj] : mapObjects) {
        // The bound is inclusive: an object created exactly at nMoreThanTime is listed. As with
        // FindObject, the pointers need cs held by the caller.
        if (govobj.GetCreationTime() >= nMoreThanTime) vecObjects.push_back(&govobj);
    }
    return vecObjects;
}

// Rebuilds the votes that count now from the object's records, for one masternode or, with a null
// outpoint, for all in the registry. Masternodes no longer listed are left out, even if the object
// still has a record of them.
std::vector<CGovernanceVote> CGovernanceManager::CollectCurrentVotes(const uint256& nParentHash,
                                                                     const COutPoint& mnCollateralOutpoint)
{
    LOCK(cs);
    std::vector<CGovernanceVote> vecResult;
    const auto itObject = mapObjects.find(nParentHash);
    if (itObject == mapObjects.end()) return vecResult;

    std::vector<COutPoint> vecOutpoints;
    {
        // Taken inside cs, and only long enough to copy the outpoints, so the records are read
        // without holding up the registry.
        LOCK(masternodeRegistry.cs);
        if (mnCollateralOutpoint.IsNull()) {
            for (const auto& [outpoint, mn] : masternodeRegistry.mapEntries) vecOutpoints.push_back(outpoint);
        } else if (masternodeRegistry.mapEntries.count(mnCollateralOutpoint) != 0) {
            vecOutpoints.push_back(mnCollateralOutpoint);
        }
    }
    for (const COutPoint& outpoint : vecOutpoints) {
        CGovernanceObject::vote_instance_m_t mapInstances;
        if (!itObject->second.GetVoteRecord(outpoint, mapInstances)) continue;
        for (const auto& [nSignal, instance] : mapInstances) {
            // The record supplies signal, outcome and time, and nothing else of the original vote
            // is carried over. A masternode with records for two signals yields two votes.
            CGovernanceVote vote(outpoint, nParentHash, nSignal, instance.nOutcome);
            vote.nTime = instance.nVoteTime;
            vecResult.push_back(vote);
        }
    }
    return vecResult;
}

int CGovernanceManager::GetKnownVoteCount() const
{
    LOCK(cs);
    return static_cast<int>(cmapVoteToObject.Size());
}

std::string CGovernanceManager::ToString() const
{
    LOCK(cs);
    int nProposals = 0;
    int nTriggers = 0;
    int nWatchdogs = 0;
    int nOther = 0;
    for (const auto& [nHash, govobj] : mapObjects) {
        switch (govobj.GetObjectType()) {
        case GOVERNANCE_OBJECT_PROPOSAL: nProposals++; break;
        case GOVERNANCE_OBJECT_TRIGGER: nTriggers++; break;
        case GOVERNANCE_OBJECT_WATCHDOG: nWatchdogs++; break;
        default: nOther++; break;
        }
    }
    // The watchdog pair is stored objects against those still tracked for expiry. "3/1" means that
    // two have left the tracking map and wait for deletion.
    return FormatToString("Governance Objects: %d (Proposals: %d, Triggers: %d, Watchdogs: %d/%d, Other: %d; Erased: %d), Votes: %d",
                          mapObjects.size(), nProposals, nTriggers, nWatchdogs, mapWatchdogObjects.size(), nOther,
                          mapErasedGovernanceObjects.size(), cmapVoteToObject.Size());
}

// Call after the objects have been loaded: both the vote index and the trigger list are derived
// from mapObjects and are built anew here.
void CGovernanceManager::PrepareIndexesOnLoad()
{
    LOCK(cs);
    LogPrintf("Preparing masternode indexes and governance triggers...\n");
    const int64_t nStart = GetTimeMilliseconds();
    RebuildVoteIndex();
    ReaddCachedTriggers();
    LogPrintf("Masternode indexes and governance triggers prepared  %dms\n", GetTimeMilliseconds() - nStart);
    LogPrintf("     %s\n", ToString());
}

void CGovernanceManager::RebuildVoteIndex()
{
    // Old entries would point at objects from before the load, so the index starts empty.
    cmapVoteToObject.Clear();
    for (auto& [nHash, govobj] : mapObjects) {
        for (const CGovernanceVote& vote : govobj.GetVoteFile().ListVotes()) cmapVoteToObject.Insert(vote.GetHash(), &govobj);
    }
}

void CGovernanceManager::ReaddCachedTriggers()
{
    for (const auto& [nHash, govobj] : mapObjects) {
        // Loaded triggers never pass through AddGovernanceObject, which registers new ones, so
        // they are registered here.
        if (govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER) governanceTriggers.AddNewTrigger(nHash);
    }
}
