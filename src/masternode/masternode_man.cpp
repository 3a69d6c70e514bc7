/*
 * Keeps the masternode entries in a map keyed by collateral outpoint, and beside it the
 * announcements, pings and verifications already seen, keyed by hash, from which inventory
 * questions are answered. Methods take cs themselves and call each other while holding it, so the
 * lock has to be recursive. Lookups for outside use fill copies, while the methods that change an
 * entry go through FindEntry and work on it in place. Additions and governance re-checks are
 * collected under the lock and picked up later by separate calls.
 */
#include "masternode/masternode_man.h"

#include "chain/chain.h"
#include "masternode/masternode_sync_view.h"
#include "script/standard.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/saturating.h"
#include "util/time.h"

#include <algorithm>

const std::string CMasternodeMan::SERIALIZATION_VERSION_STRING = "CMasternodeMan-Version-7";

CMasternodeMan masternodeRegistry;

void CMasternodeMan::ClearAll()
{
    LOCK(cs);
    mapEntries.clear();
    RecountEntries();
    mListRequestsIn.clear();
    mListRequestsOut.clear();
    mEntryRequestsOut.clear();
    CountEntryRequests();
    mVerifyRequestsOut.clear();
    mapSeenAnnouncements.clear();
    mapSeenPings.clear();
    mapSeenVerifications.clear();
    nNxqCount = 0;
    // With 0 here IsWatchdogActive answers false until SetWatchdogVoteTime next finds a listed
    // entry.
    nLastWatchdogVoteTime = 0;
}

std::string CMasternodeMan::ToString() const
{
    LOCK(cs);
    return "Masternodes: " + std::to_string(mapEntries.size()) +
           ", peers who asked us for Masternode list: " + std::to_string(mListRequestsIn.size()) +
           ", peers we asked for Masternode list: " + std::to_string(mListRequestsOut.size()) +
           ", entries in Masternode list we asked for: " + std::to_string(mEntryRequestsOut.size()) +
           ", nNxqCount: " + std::to_string(nNxqCount);
}

void CMasternodeMan::UpdatedBlockTip(const CBlockIndex* pindex)
{
    nCachedBlockHeight = pindex->nHeight;
    LogPrint("masternode", "CMasternodeMan::UpdatedBlockTip -- nCachedBlockHeight=%d\n", nCachedBlockHeight.load());
    CheckSameAddr();
    if (fMasternodeMode) RefreshLastPaid(pindex);
}

bool CMasternodeMan::Contains(const COutPoint& outpoint) const
{
    LOCK(cs);
    return mapEntries.count(outpoint) > 0;
}

// The pointer outlives the lock taken here, so a caller has to hold cs itself for as long as it
// uses it. Map nodes do not move, so adding other entries leaves it valid; erasing this one does
// not.
CMasternode* CMasternodeMan::FindEntry(const COutPoint& outpoint)
{
    LOCK(cs);
    const auto it = mapEntries.find(outpoint);
    return it == mapEntries.end() ? nullptr : &it->second;
}

bool CMasternodeMan::FindInfo(const COutPoint& outpoint, CMasternodeInfo& infoRet) const
{
    LOCK(cs);
    const auto it = mapEntries.find(outpoint);
    if (it == mapEntries.end()) return false;
    infoRet = it->second.InfoCopy();
    return true;
}

bool CMasternodeMan::CopyMasternode(const COutPoint& outpoint, CMasternode& mnRet) const
{
    LOCK(cs);
    const auto it = mapEntries.find(outpoint);
    if (it == mapEntries.end()) return false;
    mnRet = it->second;
    return true;
}

std::map<COutPoint, CMasternode> CMasternodeMan::CopyMasternodeMap() const
{
    LOCK(cs);
    return mapEntries;
}

// Walks the map in outpoint order and returns the first match, so of several entries sharing a key
// the one with the lowest outpoint is found.
bool CMasternodeMan::FindInfoByMasternodeKey(const CPubKey& pubKeyMasternode, CMasternodeInfo& infoRet) const
{
    LOCK(cs);
    for (const auto& [outpoint, mn] : mapEntries) {
        if (mn.pubKeyMasternode == pubKeyMasternode) {
            infoRet = mn.InfoCopy();
            return true;
        }
    }
    return false;
}

bool CMasternodeMan::FindInfoByPayee(const CScript& payee, CMasternodeInfo& infoRet) const
{
    LOCK(cs);
    for (const auto& [outpoint, mn] : mapEntries) {
        // There is no index by payee, so the payment script is rebuilt from each collateral key
        // until one matches; entries with the same collateral key share a payee.
        if (GetScriptForDestination(mn.pubKeyCollateralAddress.GetID()) == payee) {
            infoRet = mn.InfoCopy();
            return true;
        }
    }
    return false;
}

int CMasternodeMan::CountMasternodesAtLeast(int nProtocolVersion) const
{
    LOCK(cs);
    if (nProtocolVersion == -1) nProtocolVersion = MinPaymentProtocol();
    return static_cast<int>(std::count_if(mapEntries.begin(), mapEntries.end(), [&](const auto& entry) {
        return entry.second.nProtocolVersion >= nProtocolVersion;
    }));
}

int CMasternodeMan::CountEnabledAtLeast(int nProtocolVersion) const
{
    LOCK(cs);
    if (nProtocolVersion == -1) nProtocolVersion = MinPaymentProtocol();
    return static_cast<int>(std::count_if(mapEntries.begin(), mapEntries.end(), [&](const auto& entry) {
        // Reads the state as the last Check left it; nothing is re-evaluated here.
        return entry.second.nProtocolVersion >= nProtocolVersion && entry.second.nState == MASTERNODE_ENABLED;
    }));
}

bool CMasternodeMan::PingedWithin(const COutPoint& outpoint, int nSeconds, int64_t nTimeToCheckAt) const
{
    LOCK(cs);
    const auto it = mapEntries.find(outpoint);
    return it != mapEntries.end() && it->second.PingedWithin(nSeconds, nTimeToCheckAt);
}

bool CMasternodeMan::IsWatchdogActive() const
{
    LOCK(cs);
    // Measured from when a vote was recorded, not from the time the vote carries; an age equal to
    // the limit still counts as active.
    return SaturatingSub(GetTimeSeconds(), nLastWatchdogVoteTime) <= MASTERNODE_WATCHDOG_MAX_AGE;
}

bool CMasternodeMan::IsUnderRecovery(const uint256& hash) const
{
    LOCK(cs);
    return mMnbRecoveryAsked.count(hash) > 0;
}

bool CMasternodeMan::KnowsSeenAnnouncement(const uint256& hash) const
{
    LOCK(cs);
    return mapSeenAnnouncements.count(hash) > 0;
}

bool CMasternodeMan::KnowsSeenPing(const uint256& hash) const
{
    LOCK(cs);
    return mapSeenPings.count(hash) > 0;
}

bool CMasternodeMan::KnowsSeenVerification(const uint256& hash) const
{
    LOCK(cs);
    return mapSeenVerifications.count(hash) > 0;
}

bool CMasternodeMan::CopySeenVerification(const uint256& hash, CDataStream& payload) const
{
    LOCK(cs);
    const auto it = mapSeenVerifications.find(hash);
    if (it == mapSeenVerifications.end()) return false;
    payload << it->second;
    return true;
}

bool CMasternodeMan::CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const
{
    LOCK(cs);
    const auto it = mapSeenAnnouncements.find(hash);
    if (it == mapSeenAnnouncements.end()) return false;
    payload << it->second.second;
    return true;
}

bool CMasternodeMan::FindSeenAnnouncementEndpoint(const uint256& hash, CNetEndpoint& addrRet) const
{
    LOCK(cs);
    const auto it = mapSeenAnnouncements.find(hash);
    if (it == mapSeenAnnouncements.end()) return false;
    addrRet = it->second.second.addr;
    return true;
}

bool CMasternodeMan::CopySeenPing(const uint256& hash, CDataStream& payload) const
{
    LOCK(cs);
    const auto it = mapSeenPings.find(hash);
    if (it == mapSeenPings.end()) return false;
    payload << it->second;
    return true;
}

// An outpoint already listed is refused and its entry left as it is. A success raises
// fEntriesAdded, which NotifyGovernanceOfListChanges reads later.
bool CMasternodeMan::Add(const CMasternode& mn)
{
    LOCK(cs);
    if (mapEntries.count(mn.vin.prevout)) return false;
    LogPrint("masternode", "CMasternodeMan::Add -- Adding new Masternode: addr=%s, %i now\n", mn.addr.ToString(false),
             mapEntries.size() + 1);
    mapEntries.emplace(mn.vin.prevout, mn);
    RecountEntries();
    fEntriesAdded = true;
    return true;
}

// Puts the ping in three places: the entry, the seen pings and the entry's seen announcement,
// which is found by rebuilding the broadcast from the entry and hashing it. cs stays held
// throughout, which keeps pmn valid across the nested SetWatchdogVoteTime.
void CMasternodeMan::StoreLocalPing(const COutPoint& outpoint, const CMasternodePing& ping)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return;
    pmn->lastPing = ping;
    if (ping.fVigilorCurrent) SetWatchdogVoteTime(outpoint, ping.sigTime);
    mapSeenPings.emplace(ping.GetHash(), ping);
    const auto it = mapSeenAnnouncements.find(CMasternodeBroadcast(*pmn).GetHash());
    if (it != mapSeenAnnouncements.end()) it->second.second.lastPing = ping;
}

void CMasternodeMan::CheckByMasternodeKey(const CPubKey& pubKeyMasternode, bool fForce)
{
    LOCK(cs);
    for (auto& [outpoint, mn] : mapEntries) {
        if (mn.pubKeyMasternode == pubKeyMasternode) {
            mn.Check(fForce);
            return;
        }
    }
}

bool CMasternodeMan::MarkMixingQueue(const COutPoint& outpoint)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    // A sequence number, not a time: with the count at 7 this entry gets 8, so a higher nLastNxq
    // means a more recent mark. The mark also lifts a block set by BlockMixingTx.
    nNxqCount++;
    pmn->nLastNxq = nNxqCount;
    pmn->fMixingTxAllowed = true;
    return true;
}

bool CMasternodeMan::BlockMixingTx(const COutPoint& outpoint)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    pmn->fMixingTxAllowed = false;
    return true;
}

void CMasternodeMan::ForcePoSeBan(const COutPoint& outpoint)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    // Raises the score alone; the next Check that reaches its ban test turns this into POSE_BAN
    // and sets the height it ends at.
    if (pmn) pmn->nPoSeScore = MASTERNODE_POSE_BAN_SCORE;
}

void CMasternodeMan::SetWatchdogVoteTime(const COutPoint& outpoint, int64_t nVoteTime)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return;
    pmn->SetWatchdogVoteTime(nVoteTime);
    // The list as a whole notes the local time of recording, while the entry keeps the vote's own
    // time. A vote for an unlisted outpoint has returned above and does not count as activity.
    nLastWatchdogVoteTime = GetTimeSeconds();
}

void CMasternodeMan::NoteCheckedPing(const CMasternodePing& ping)
{
    LOCK(cs);
    mapSeenPings.emplace(ping.GetHash(), ping);
    // The ping is remembered even if its masternode is not listed; the vote then has no effect.
    // The entry's lastPing is not touched here.
    if (ping.fVigilorCurrent) SetWatchdogVoteTime(ping.vin.prevout, ping.sigTime);
}

bool CMasternodeMan::RecordGovernanceVote(const COutPoint& outpoint, const uint256& hashGovernanceObject)
{
    LOCK(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    pmn->CountGovernanceVote(hashGovernanceObject);
    return true;
}

void CMasternodeMan::ForgetGovernanceObject(const uint256& hashGovernanceObject)
{
    LOCK(cs);
    for (auto& [outpoint, mn] : mapEntries) mn.ForgetGovernanceObject(hashGovernanceObject);
}

void CMasternodeMan::QueueGovernanceRecheck(const uint256& hashGovernanceObject)
{
    LOCK(cs);
    vecGovernanceRecheck.push_back(hashGovernanceObject);
}

std::vector<uint256> CMasternodeMan::TakeGovernanceRechecks()
{
    LOCK(cs);
    std::vector<uint256> vecTaken;
    // Swapping empties the queue and hands over its content in one step under the lock, so a hash
    // queued later waits for the next call. Duplicates are kept.
    vecTaken.swap(vecGovernanceRecheck);
    return vecTaken;
}

void CMasternodeMan::NotifyGovernanceOfListChanges()
{
    bool fAdded = false;
    bool fRemoved = false;
    std::function<void(bool, bool)> notify;
    {
        LOCK(cs);
        fAdded = fEntriesAdded;
        fRemoved = fEntriesRemoved;
        // The callback is copied under the lock and called after its release, so it can take locks
        // that come before cs without risking a deadlock.
        notify = notifyGovernance;
    }
    if (notify && (fAdded || fRemoved)) notify(fAdded, fRemoved);
    LOCK(cs);
    fEntriesAdded = false;
    fEntriesRemoved = false;
}

void CMasternodeMan::ScheduleMnbRequest(const CNetEndpoint& endpoint, const uint256& hash)
{
    LOCK(cs);
    listMnbFetchQueue.emplace_back(endpoint, hash);
}

std::pair<CNetEndpoint, std::set<uint256>> CMasternodeMan::TakeScheduledMnbRequest()
{
    LOCK(cs);
    std::set<uint256> setHashes;
    if (listMnbFetchQueue.empty()) return {CNetEndpoint(), setHashes};
    // Sorting brings the hashes of one endpoint together. With (B, h1), (A, h2), (A, h3), (A, h2)
    // queued and A ordered before B, the call returns A with {h2, h3} and leaves (B, h1); the set
    // drops the repeated h2.
    listMnbFetchQueue.sort();
    const CNetEndpoint endpoint = listMnbFetchQueue.front().first;
    while (!listMnbFetchQueue.empty() && listMnbFetchQueue.front().first == endpoint) {
        setHashes.insert(listMnbFetchQueue.front().second);
        listMnbFetchQueue.pop_front();
    }
    return {endpoint, setHashes};
}

// Takes no lock itself, so the caller must hold cs. The key is the hash of the broadcast rebuilt
// from the entry, and a default-constructed result means that no such announcement is stored.
CMasternodeBroadcast CMasternodeMan::StoredAnnouncementOf(const CMasternode& mn) const
{
    const auto it = mapSeenAnnouncements.find(CMasternodeBroadcast(mn).GetHash());
    return it == mapSeenAnnouncements.end() ? CMasternodeBroadcast() : it->second.second;
}
