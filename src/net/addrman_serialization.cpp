// The address manager's "peers.dat" payload: writing it, and rebuilding the tables from it.
#include "net/addrman.h"

#include "util/log.h"

#include <cassert>
#include <ios>

namespace {

constexpr uint8_t ADDRMAN_FORMAT_VERSION = 1;
constexpr uint8_t ADDRMAN_KEY_SIZE = 32;
// Written XORed into the bucket-count field, so that a reader of the format before bucket counts
// were recorded finds an impossible value.
constexpr int32_t ADDRMAN_BUCKET_COUNT_FLAG = 1 << 30;

} // namespace

void CAddrMan::Serialize(CDataStream& s) const
{
    LOCK(cs);

    s << ADDRMAN_FORMAT_VERSION << ADDRMAN_KEY_SIZE << nBucketKey << nNew << nTried;
    s << static_cast<int32_t>(ADDRMAN_NEW_BUCKET_COUNT ^ ADDRMAN_BUCKET_COUNT_FLAG);

    // New entries get their index in the file in id order; the bucket lists refer to it.
    std::map<int, int> mapUnkIds;
    int nIds = 0;
    for (const auto& [nId, info] : mapInfo) {
        mapUnkIds[nId] = nIds;
        if (info.nRefCount) {
            assert(nIds != nNew && "nIds != nNew");
            s << info;
            nIds++;
        }
    }
    nIds = 0;
    for (const auto& [nId, info] : mapInfo) {
        if (info.fInTried) {
            assert(nIds != nTried && "nIds != nTried");
            s << info;
            nIds++;
        }
    }
    for (int nBucket = 0; nBucket < ADDRMAN_NEW_BUCKET_COUNT; nBucket++) {
        int32_t nSize = 0;
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++) {
            if (vvNew[nBucket][i] != -1) nSize++;
        }
        s << nSize;
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++) {
            if (vvNew[nBucket][i] != -1) s << static_cast<int32_t>(mapUnkIds[vvNew[nBucket][i]]);
        }
    }
}

void CAddrMan::Unserialize(CDataStream& s)
{
    LOCK(cs);
    try {
        UnserializeUnlocked(s);
    } catch (...) {
        // Never leave half a table (or a negative count) behind.
        ClearUnlocked();
        throw;
    }
}

void CAddrMan::UnserializeUnlocked(CDataStream& s)
{
    ClearUnlocked();

    uint8_t nVersion;
    uint8_t nKeySize;
    s >> nVersion >> nKeySize;
    if (nKeySize != ADDRMAN_KEY_SIZE) throw std::ios_base::failure("Incorrect keysize in addrman deserialization");
    int32_t nUBuckets;
    s >> nBucketKey >> nNew >> nTried >> nUBuckets;
    if (nVersion != 0) nUBuckets ^= ADDRMAN_BUCKET_COUNT_FLAG;
    // A negative count would leave Select searching an empty table for ever.
    if (nNew < 0 || nTried < 0) throw std::ios_base::failure("Negative entry count in addrman deserialization");
    const bool fPositionsUsable = nVersion == ADDRMAN_FORMAT_VERSION && nUBuckets == ADDRMAN_NEW_BUCKET_COUNT;

    int nLostNew = 0;
    int nLostTried = 0;

    // New entries keep their index in the file as their id. A second record of an address already
    // read would break the one-entry-per-address rule: it is dropped and counted as lost.
    const int nNewRecords = nNew;
    for (int n = 0; n < nNewRecords; n++) {
        CAddrManEntry info;
        s >> info;
        if (mapAddrIndex.count(info) != 0) {
            nNew--;
            nLostNew++;
            continue;
        }
        info.nRandomIndex = static_cast<int32_t>(vRandom.size());
        CAddrManEntry& stored = mapInfo[n] = info;
        mapAddrIndex[stored] = n;
        vRandom.push_back(n);
        if (!fPositionsUsable) {
            // Placed by its own source, one reference.
            const int nUBucket = stored.GetNewBucket(nBucketKey);
            const int nUBucketPos = stored.GetBucketPosition(nBucketKey, true, nUBucket);
            if (vvNew[nUBucket][nUBucketPos] == -1) {
                vvNew[nUBucket][nUBucketPos] = n;
                stored.nRefCount = 1;
            }
        }
    }
    nIdCounter = nNewRecords;

    const int nTriedRecords = nTried;
    for (int n = 0; n < nTriedRecords; n++) {
        CAddrManEntry info;
        s >> info;
        const int nKBucket = info.GetTriedBucket(nBucketKey);
        const int nKBucketPos = info.GetBucketPosition(nBucketKey, false, nKBucket);
        if (vvTried[nKBucket][nKBucketPos] == -1 && mapAddrIndex.count(info) == 0) {
            info.nRandomIndex = static_cast<int32_t>(vRandom.size());
            info.fInTried = true;
            vRandom.push_back(nIdCounter);
            mapInfo[nIdCounter] = info;
            mapAddrIndex[info] = nIdCounter;
            vvTried[nKBucket][nKBucketPos] = nIdCounter;
            nIdCounter++;
        } else {
            nLostTried++;
        }
    }
    nTried -= nLostTried;

    for (int nBucket = 0; nBucket < nUBuckets; nBucket++) {
        int32_t nSize;
        s >> nSize;
        for (int n = 0; n < nSize; n++) {
            int32_t nIndex;
            s >> nIndex;
            if (nIndex < 0 || nIndex >= nNewRecords || !fPositionsUsable) continue;
            const auto it = mapInfo.find(nIndex);
            if (it == mapInfo.end()) continue; // a dropped duplicate
            CAddrManEntry& info = it->second;
            const int nUBucketPos = info.GetBucketPosition(nBucketKey, true, nBucket);
            if (vvNew[nBucket][nUBucketPos] == -1 && info.nRefCount < ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                info.nRefCount++;
                vvNew[nBucket][nUBucketPos] = nIndex;
            }
        }
    }

    // Entries that found no slot are gone.
    for (auto it = mapInfo.begin(); it != mapInfo.end();) {
        if (!it->second.fInTried && it->second.nRefCount == 0) {
            const int nId = (it++)->first;
            Delete(nId);
            nLostNew++;
        } else {
            ++it;
        }
    }

    if (nLostNew + nLostTried > 0) {
        LogPrint("addrman", "addrman lost %i new and %i tried addresses due to collisions\n", nLostNew, nLostTried);
    }
}
