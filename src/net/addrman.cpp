/*
 * Keeps the known peer addresses in two bucketed tables, one for addresses merely heard of and one
 * for those that proved good, and draws from them at random. An entry lives in mapInfo under its
 * id; mapAddrIndex leads from address to id, vRandom lists the ids, and table slots hold an id or
 * -1. Add puts entries in the new table, MarkGood moves them to the tried table, and an entry that
 * loses its tried slot goes back to the new one. Methods that lock cs delegate to helpers that
 * expect it to be held.
 */
#include "net/addrman.h"

#include "util/log.h"
#include "util/random.h"

#include <algorithm>
#include <cassert>

CAddrMan::CAddrMan()
{
    ClearUnlocked();
}

// Callers use the result as a bucket, slot or list position, so they count on a value from 0 to
// nMax - 1.
int CAddrMan::RandomInt(int nMax)
{
    return GetRandInt(nMax);
}

void CAddrMan::ClearUnlocked()
{
    // Swapping with an empty vector also releases the memory, which clear() need not do.
    std::vector<int>().swap(vRandom);
    mapInfo.clear();
    mapAddrIndex.clear();
    // Bucket and slot positions are derived from this key, so it may only change together with
    // emptying both tables.
    nBucketKey = GetRandHash();
    // Ids start at 0, so an empty slot needs a marker of its own, -1.
    for (auto& bucket : vvNew) std::fill(std::begin(bucket), std::end(bucket), -1);
    for (auto& bucket : vvTried) std::fill(std::begin(bucket), std::end(bucket), -1);
    nIdCounter = 0;
    nTried = 0;
    nNew = 0;
}

void CAddrMan::Clear()
{
    LOCK(cs);
    ClearUnlocked();
}

size_t CAddrMan::size() const
{
    LOCK(cs);
    // Each entry, new or tried, is listed in vRandom exactly once.
    return vRandom.size();
}

// Looks up by network address alone, without the port, so an address has one entry whatever its
// port. Callers that mean a particular endpoint compare it themselves afterwards. On an unknown
// address pnId is left as it was.
CAddrManEntry* CAddrMan::Find(const CNetAddress& addr, int* pnId)
{
    const auto it = mapAddrIndex.find(addr);
    if (it == mapAddrIndex.end()) return nullptr;
    if (pnId) *pnId = it->second;
    const auto it2 = mapInfo.find(it->second);
    return it2 == mapInfo.end() ? nullptr : &it2->second;
}

// The address must not be known yet, or its old entry would drop out of mapAddrIndex. The new
// entry has no table slot: the caller has to count it in nNew and then give it a slot or delete
// it.
CAddrManEntry* CAddrMan::Create(const CPeerAddress& addr, const CNetAddress& source, int* pnId)
{
    const int nId = nIdCounter++;
    CAddrManEntry& info = mapInfo[nId] = CAddrManEntry(addr, source);
    mapAddrIndex[addr] = nId;
    // Taken before the push, the size is the position the id is about to get.
    info.nRandomIndex = static_cast<int32_t>(vRandom.size());
    vRandom.push_back(nId);
    if (pnId) *pnId = nId;
    return &info;
}

// Exchanges two places of vRandom and updates nRandomIndex in both entries, so that each entry
// still knows where it is listed.
void CAddrMan::SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2)
{
    if (nRndPos1 == nRndPos2) return;
    assert(nRndPos1 < vRandom.size() && nRndPos2 < vRandom.size() &&
           "nRndPos1 < vRandom.size() && nRndPos2 < vRandom.size()");
    const int nId1 = vRandom[nRndPos1];
    const int nId2 = vRandom[nRndPos2];
    assert(mapInfo.count(nId1) == 1 && "mapInfo.count(nId1) == 1");
    assert(mapInfo.count(nId2) == 1 && "mapInfo.count(nId2) == 1");
    mapInfo[nId1].nRandomIndex = static_cast<int32_t>(nRndPos2);
    mapInfo[nId2].nRandomIndex = static_cast<int32_t>(nRndPos1);
    vRandom[nRndPos1] = nId2;
    vRandom[nRndPos2] = nId1;
}

// Removes an entry completely. It must be a new one without any slot left, otherwise a table would
// keep an id that no longer exists.
void CAddrMan::Delete(int nId)
{
    assert(mapInfo.count(nId) != 0 && "mapInfo.count(nId) != 0");
    CAddrManEntry& info = mapInfo[nId];
    assert(!info.fInTried && "!info.fInTried");
    assert(info.nRefCount == 0 && "info.nRefCount == 0");

    // Moving the entry to the end first lets it be removed without shifting the others: of five
    // entries, deleting the one at position 2 puts the last, from position 4, in its place.
    SwapRandom(static_cast<unsigned int>(info.nRandomIndex), static_cast<unsigned int>(vRandom.size() - 1));
    vRandom.pop_back();
    // Must come before the erase from mapInfo, because info refers to the element that is
    // destroyed there.
    mapAddrIndex.erase(info);
    mapInfo.erase(nId);
    nNew--;
}

// Empties one slot of the new table. An entry that loses its last reference this way is deleted,
// so references to it must not be used afterwards.
void CAddrMan::ClearNew(int nUBucket, int nUBucketPos)
{
    const int nIdDelete = vvNew[nUBucket][nUBucketPos];
    if (nIdDelete == -1) return;
    assert(mapInfo.count(nIdDelete) == 1);
    CAddrManEntry& infoDelete = mapInfo[nIdDelete];
    assert(infoDelete.nRefCount > 0 && "infoDelete.nRefCount > 0");
    infoDelete.nRefCount--;
    vvNew[nUBucket][nUBucketPos] = -1;
    if (infoDelete.nRefCount == 0) Delete(nIdDelete);
}

// Moves an entry from all its new slots to its single tried slot. The caller has made sure that it
// holds at least one new slot and is not tried yet.
void CAddrMan::MakeTried(CAddrManEntry& info, int nId)
{
    // An entry does not record which buckets hold it, but it has just one possible position in
    // each, so one look per bucket finds them all.
    for (int nBucket = 0; nBucket < ADDRMAN_NEW_BUCKET_COUNT; nBucket++) {
        const int nPos = info.GetBucketPosition(nBucketKey, true, nBucket);
        if (vvNew[nBucket][nPos] == nId) {
            vvNew[nBucket][nPos] = -1;
            info.nRefCount--;
        }
    }
    // Counts entries and not slots, so it drops by one however many references were removed.
    nNew--;
    assert(info.nRefCount == 0 && "info.nRefCount == 0");

    const int nKBucket = info.GetTriedBucket(nBucketKey);
    const int nKBucketPos = info.GetBucketPosition(nBucketKey, false, nKBucket);

    // The occupant of that tried slot goes back to the new table.
    if (vvTried[nKBucket][nKBucketPos] != -1) {
        const int nIdEvict = vvTried[nKBucket][nKBucketPos];
        assert(mapInfo.count(nIdEvict) == 1 && "mapInfo.count(nIdEvict) == 1");
        CAddrManEntry& infoOld = mapInfo[nIdEvict];

        infoOld.fInTried = false;
        vvTried[nKBucket][nKBucketPos] = -1;
        nTried--;

        const int nUBucket = infoOld.GetNewBucket(nBucketKey);
        const int nUBucketPos = infoOld.GetBucketPosition(nBucketKey, true, nUBucket);
        // May delete the entry that held this slot, but not the evicted one, which was tried until
        // now and so has no new slot. infoOld therefore stays valid.
        ClearNew(nUBucket, nUBucketPos);
        assert(vvNew[nUBucket][nUBucketPos] == -1 && "vvNew[nUBucket][nUBucketPos] == -1");

        // The evicted entry returns with exactly one reference, whatever number it had before it
        // was tried.
        infoOld.nRefCount = 1;
        vvNew[nUBucket][nUBucketPos] = nIdEvict;
        nNew++;
    }
    assert(vvTried[nKBucket][nKBucketPos] == -1 && "vvTried[nKBucket][nKBucketPos] == -1");

    vvTried[nKBucket][nKBucketPos] = nId;
    nTried++;
    info.fInTried = true;
}

// Returns true only for an address that was not known, even when no slot was free for it and the
// entry was dropped again. A known address may have its time and services refreshed and gain one
// more slot.
bool CAddrMan::AddUnlocked(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty)
{
    if (!addr.IsRoutable()) return false;

    bool fNew = false;
    int nId;
    CAddrManEntry* pinfo = Find(addr, &nId);

    if (pinfo) {
        const int64_t nNow = GetNetworkAdjustedTime();
        const int64_t nAddrTime = addr.nTime;
        // Refresh a currently online address hourly, others daily.
        const int64_t nUpdateInterval = (nNow - nAddrTime < 24 * 60 * 60) ? 60 * 60 : 24 * 60 * 60;

        // An announcement without a time says nothing about freshness, so only its services are
        // merged.
        if (addr.nTime == 0) {
            pinfo->nServices |= addr.nServices;
            return false;
        }
        // For an address seen two hours ago the interval is one hour. With a penalty of two hours,
        // the stored time must then be more than three hours behind the announced one to be
        // replaced.
        if (pinfo->nTime == 0 || static_cast<int64_t>(pinfo->nTime) < nAddrTime - nUpdateInterval - nTimePenalty) {
            // Limited to 0 before the cast, since a negative value would wrap to a time far in the
            // future.
            pinfo->nTime = static_cast<uint32_t>(std::max<int64_t>(0, nAddrTime - nTimePenalty));
        }
        pinfo->nServices |= addr.nServices;

        // An announcement no newer than the stored time earns no further slot. After a refresh
        // without penalty the two are equal, so the call ends here as well.
        if (pinfo->nTime != 0 && pinfo->nTime >= addr.nTime) return false;
        if (pinfo->fInTried) return false;
        if (pinfo->nRefCount == ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;

        // Each further reference is half as likely as the one before.
        if (pinfo->nRefCount > 0) {
            // With three references the factor is 8, so the address goes on in one case out of
            // eight.
            const int nFactor = 1 << pinfo->nRefCount;
            if (RandomInt(nFactor) != 0) return false;
        }
    } else {
        pinfo = Create(addr, source, &nId);
        pinfo->nTime = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(pinfo->nTime) - nTimePenalty));
        // Raised before a slot is found, because Delete lowers it again if there is none.
        nNew++;
        fNew = true;
    }

    // The bucket depends on the source given in this call, which is how one address can come to
    // hold slots in several buckets.
    const int nUBucket = pinfo->GetNewBucket(nBucketKey, source);
    const int nUBucketPos = pinfo->GetBucketPosition(nBucketKey, true, nUBucket);
    if (vvNew[nUBucket][nUBucketPos] != nId) {
        bool fInsert = vvNew[nUBucket][nUBucketPos] == -1;
        if (!fInsert) {
            const CAddrManEntry& infoExisting = mapInfo[vvNew[nUBucket][nUBucketPos]];
            // The occupant gives way if it is terrible, or if it has other slots while the
            // newcomer has none. A usable entry thus never loses its last slot to a newcomer.
            if (infoExisting.IsTerrible() || (infoExisting.nRefCount > 1 && pinfo->nRefCount == 0)) fInsert = true;
        }
        if (fInsert) {
            // Returns at once for a free slot. It cannot delete the entry being added, since the
            // slot holds a different id.
            ClearNew(nUBucket, nUBucketPos);
            pinfo->nRefCount++;
            vvNew[nUBucket][nUBucketPos] = nId;
        } else if (pinfo->nRefCount == 0) {
            // An entry without a slot could never be selected and would break the rule that a new
            // entry has at least one reference.
            Delete(nId);
        }
    }
    return fNew;
}

bool CAddrMan::Add(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty)
{
    bool fRet;
    int nTriedNow, nNewNow;
    {
        LOCK(cs);
        fRet = AddUnlocked(addr, source, nTimePenalty);
        nTriedNow = nTried;
        nNewNow = nNew;
    }
    // Logged after cs was released, from counts copied while it was held.
    if (fRet) {
        LogPrint("addrman", "Added %s from %s: %i tried, %i new\n", addr.ToStringIPPort(), source.ToString(),
                 nTriedNow, nNewNow);
    }
    return fRet;
}

bool CAddrMan::Add(const std::vector<CPeerAddress>& vAddr, const CNetAddress& source, int64_t nTimePenalty)
{
    int nAdd = 0;
    int nTriedNow, nNewNow;
    {
        LOCK(cs);
        for (const CPeerAddress& addr : vAddr) nAdd += AddUnlocked(addr, source, nTimePenalty) ? 1 : 0;
        nTriedNow = nTried;
        nNewNow = nNew;
    }
    if (nAdd > 0) {
        LogPrint("addrman", "Added %i addresses from %s: %i tried, %i new\n", nAdd, source.ToString(), nTriedNow,
                 nNewNow);
    }
    return nAdd > 0;
}

void CAddrMan::MarkGoodUnlocked(const CNetEndpoint& addr, int64_t nTime)
{
    int nId;
    CAddrManEntry* pinfo = Find(addr, &nId);
    if (!pinfo) return;
    CAddrManEntry& info = *pinfo;
    // Find ignores the port, so the entry may belong to another port of the same address; success
    // there says nothing about this one.
    if (static_cast<const CNetEndpoint&>(info) != addr) return;

    info.nLastGoodTime = nTime;
    info.nLastAttemptTime = nTime;
    info.nAttemptCount = 0;

    if (info.fInTried) return;

    // Only an entry that really holds a new-table slot can move.
    const int nRnd = RandomInt(ADDRMAN_NEW_BUCKET_COUNT);
    int nUBucket = -1;
    for (int n = 0; n < ADDRMAN_NEW_BUCKET_COUNT; n++) {
        // The starting bucket does not affect the outcome, as only the presence of a slot matters;
        // MakeTried visits all buckets itself.
        const int nB = (n + nRnd) % ADDRMAN_NEW_BUCKET_COUNT;
        const int nBpos = info.GetBucketPosition(nBucketKey, true, nB);
        if (vvNew[nB][nBpos] == nId) {
            nUBucket = nB;
            break;
        }
    }
    if (nUBucket == -1) return;

    LogPrint("addrman", "Moving %s to tried\n", addr.ToString());
    MakeTried(info, nId);
}

void CAddrMan::MarkGood(const CNetEndpoint& addr, int64_t nTime)
{
    LOCK(cs);
    MarkGoodUnlocked(addr, nTime);
}

// Takes no lock, so the caller must hold cs; AttemptLocked is the variant that takes it.
void CAddrMan::Attempt(const CNetEndpoint& addr, int64_t nTime)
{
    CAddrManEntry* pinfo = Find(addr);
    if (!pinfo || static_cast<const CNetEndpoint&>(*pinfo) != addr) return;
    pinfo->nLastAttemptTime = nTime;
    pinfo->nAttemptCount++;
}

void CAddrMan::AttemptLocked(const CNetEndpoint& addr, int64_t nTime)
{
    LOCK(cs);
    Attempt(addr, nTime);
}

CAddrManEntry CAddrMan::SelectUnlocked(bool fNewOnly)
{
    // With nothing to choose from, a default-constructed entry is returned, which the caller has
    // to recognise.
    if (vRandom.empty()) return CAddrManEntry();
    if (fNewOnly && nNew == 0) return CAddrManEntry();

    // When both tables have entries each is chosen with even odds, whatever their sizes; otherwise
    // the one that has any is used.
    const bool fTried = !fNewOnly && nTried > 0 && (nNew == 0 || RandomInt(2) == 0);
    const int nBuckets = fTried ? ADDRMAN_TRIED_BUCKET_COUNT : ADDRMAN_NEW_BUCKET_COUNT;
    // A pointer to rows lets the same loop walk either table.
    const int(*table)[ADDRMAN_BUCKET_SIZE] = fTried ? vvTried : vvNew;

    double fChanceFactor = 1.0;
    while (true) {
        uint32_t nBucket = static_cast<uint32_t>(RandomInt(nBuckets));
        uint32_t nPos = static_cast<uint32_t>(RandomInt(ADDRMAN_BUCKET_SIZE));
        // The counts promise an occupied slot; the fast generator walks to one.
        while (table[nBucket][nPos] == -1) {
            nBucket = (nBucket + FastRand32()) % static_cast<uint32_t>(nBuckets);
            nPos = (nPos + FastRand32()) % ADDRMAN_BUCKET_SIZE;
        }
        const int nId = table[nBucket][nPos];
        assert(mapInfo.count(nId) == 1 && "mapInfo.count(nId) == 1");
        const CAddrManEntry& info = mapInfo[nId];
        // Accepts the entry with a probability of its chance times the factor, which grows by a
        // fifth with each rejection so that the loop comes to an end. At a chance of 0.1,
        // acceptance is certain after 13 rejections, as 1.2^13 is about 10.7.
        if (RandomInt(1 << 30) < fChanceFactor * info.GetChance() * (1 << 30)) return info;
        fChanceFactor *= 1.2;
    }
}

CAddrManEntry CAddrMan::Select(bool fNewOnly)
{
    LOCK(cs);
    return SelectUnlocked(fNewOnly);
}

std::vector<CPeerAddress> CAddrMan::GetAddressesUnlocked()
{
    std::vector<CPeerAddress> vAddr;
    const size_t nEntries = vRandom.size();
    // An upper bound only: the division rounds down, and terrible entries are passed over below,
    // so fewer addresses may be returned.
    size_t nNodes = ADDRMAN_GETADDR_MAX_PCT * nEntries / 100;
    if (nNodes > static_cast<size_t>(ADDRMAN_GETADDR_MAX)) nNodes = ADDRMAN_GETADDR_MAX;

    // A partial Fisher-Yates shuffle of vRandom, kept in place.
    for (size_t n = 0; n < nEntries && vAddr.size() < nNodes; n++) {
        // Draws from the positions not yet visited, n to nEntries - 1, so no address is returned
        // twice.
        const int nRndPos = RandomInt(static_cast<int>(nEntries - n)) + static_cast<int>(n);
        SwapRandom(static_cast<unsigned int>(n), static_cast<unsigned int>(nRndPos));
        assert(mapInfo.count(vRandom[n]) == 1 && "mapInfo.count(vRandom[n]) == 1");
        const CAddrManEntry& info = mapInfo[vRandom[n]];
        if (!info.IsTerrible()) vAddr.push_back(info);
    }
    return vAddr;
}

std::vector<CPeerAddress> CAddrMan::GetAddresses()
{
    LOCK(cs);
    return GetAddressesUnlocked();
}

void CAddrMan::UpdateConnectedUnlocked(const CNetEndpoint& addr, int64_t nTime)
{
    CAddrManEntry* pinfo = Find(addr);
    if (!pinfo || static_cast<const CNetEndpoint&>(*pinfo) != addr) return;
    // Computed in signed 64 bits, so a stored time ahead of nTime gives a negative difference and
    // is left alone.
    if (nTime - static_cast<int64_t>(pinfo->nTime) > ADDRMAN_CONNECTED_REFRESH) {
        pinfo->nTime = static_cast<uint32_t>(nTime);
    }
}

void CAddrMan::UpdateConnected(const CNetEndpoint& addr, int64_t nTime)
{
    LOCK(cs);
    UpdateConnectedUnlocked(addr, nTime);
}

void CAddrMan::SetServicesUnlocked(const CNetEndpoint& addr, uint64_t nServices)
{
    CAddrManEntry* pinfo = Find(addr);
    if (!pinfo || static_cast<const CNetEndpoint&>(*pinfo) != addr) return;
    // Replaces the stored services, whereas AddUnlocked only ever adds bits to them.
    pinfo->nServices = nServices;
}

void CAddrMan::SetServices(const CNetEndpoint& addr, uint64_t nServices)
{
    LOCK(cs);
    SetServicesUnlocked(addr, nServices);
}

// Checks the tables, the maps and the counters against each other and reports the first rule found
// broken. It visits every slot of both tables while holding cs.
std::string CAddrMan::CheckInvariants() const
{
    LOCK(cs);
    if (vRandom.size() != mapInfo.size()) return "vRandom and mapInfo differ in size";
    if (mapAddrIndex.size() != mapInfo.size()) return "mapAddrIndex and mapInfo differ in size";

    int nCountTried = 0;
    int nCountNew = 0;
    // Counts the new slots found for each id; -1 marks an id seen in a tried slot.
    std::map<int, int> mapRefs;
    for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; b++) {
        for (int p = 0; p < ADDRMAN_BUCKET_SIZE; p++) {
            const int nId = vvNew[b][p];
            if (nId == -1) continue;
            const auto it = mapInfo.find(nId);
            if (it == mapInfo.end()) return "a new slot holds an unknown id";
            if (it->second.GetBucketPosition(nBucketKey, true, b) != p) return "an entry sits in a foreign new slot";
            mapRefs[nId]++;
        }
    }
    for (int b = 0; b < ADDRMAN_TRIED_BUCKET_COUNT; b++) {
        for (int p = 0; p < ADDRMAN_BUCKET_SIZE; p++) {
            const int nId = vvTried[b][p];
            if (nId == -1) continue;
            const auto it = mapInfo.find(nId);
            if (it == mapInfo.end()) return "a tried slot holds an unknown id";
            if (!it->second.fInTried) return "a tried slot holds an entry that is not tried";
            if (it->second.GetTriedBucket(nBucketKey) != b ||
                it->second.GetBucketPosition(nBucketKey, false, b) != p) {
                return "an entry sits in a foreign tried slot";
            }
            if (mapRefs.count(nId) != 0) return "a tried entry also holds a new slot";
            mapRefs[nId] = -1;
        }
    }
    for (const auto& [nId, info] : mapInfo) {
        if (info.nRandomIndex < 0 || static_cast<size_t>(info.nRandomIndex) >= vRandom.size() ||
            vRandom[info.nRandomIndex] != nId) {
            return "nRandomIndex does not point back to the entry";
        }
        const auto itIndex = mapAddrIndex.find(info);
        if (itIndex == mapAddrIndex.end() || itIndex->second != nId) return "mapAddrIndex misses an entry";
        if (nId >= nIdCounter) return "an id at or above nIdCounter";
        if (info.fInTried) {
            if (info.nRefCount != 0) return "a tried entry has references";
            // Indexing creates a 0 for an entry that was seen in no slot, which fails this test
            // and also the one for new entries below.
            if (mapRefs[nId] != -1) return "a tried entry holds no tried slot";
            nCountTried++;
        } else {
            if (info.nRefCount < 1 || info.nRefCount > ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                return "a new entry's reference count is out of range";
            }
            if (mapRefs[nId] != info.nRefCount) return "nRefCount does not count the entry's new slots";
            nCountNew++;
        }
    }
    // Compared last, once each entry is known to be filed consistently, so a difference here means
    // that the counter itself is off.
    if (nCountTried != nTried) return "nTried does not count the tried entries";
    if (nCountNew != nNew) return "nNew does not count the new entries";
    return "";
}
