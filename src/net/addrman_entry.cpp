/*
 * Hashes an entry's address, group and source under the manager's key into a bucket and then a
 * slot within it, and judges from its times and attempts whether it is worth keeping or picking.
 */
#include "net/addrman_entry.h"

#include "primitives/hash_writer.h"

#include <algorithm>

namespace {

// The first 8 bytes of the double SHA-256 of what was written, little-endian.
uint64_t CheapHash(CHashWriter& hasher)
{
    return hasher.GetHash().GetUint64(0);
}

} // namespace

int CAddrManEntry::GetTriedBucket(const uint256& key) const
{
    CHashWriter h1(SER_GETHASH, 0);
    h1 << key << GetKey();
    // The address picks one of 8 values and the group with that value picks the bucket, so one
    // group reaches at most 8 of the 256 buckets.
    const uint64_t hash1 = CheapHash(h1) % ADDRMAN_TRIED_BUCKETS_PER_GROUP;
    CHashWriter h2(SER_GETHASH, 0);
    h2 << key << GetGroup() << hash1;
    return static_cast<int>(CheapHash(h2) % ADDRMAN_TRIED_BUCKET_COUNT);
}

int CAddrManEntry::GetNewBucket(const uint256& key, const CNetAddress& source) const
{
    const std::vector<unsigned char> vchSourceGroup = source.GetGroup();
    CHashWriter h1(SER_GETHASH, 0);
    h1 << key << GetGroup() << vchSourceGroup;
    const uint64_t hash1 = CheapHash(h1) % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP;
    CHashWriter h2(SER_GETHASH, 0);
    // The entry's own group enters only through hash1, so whatever one source group announces
    // lands in at most 64 of the 1024 buckets.
    h2 << key << vchSourceGroup << hash1;
    return static_cast<int>(CheapHash(h2) % ADDRMAN_NEW_BUCKET_COUNT);
}

int CAddrManEntry::GetBucketPosition(const uint256& key, bool fNew, int nBucket) const
{
    CHashWriter h(SER_GETHASH, 0);
    h << key << (fNew ? 'N' : 'K') << static_cast<int32_t>(nBucket) << GetKey();
    return static_cast<int>(CheapHash(h) % ADDRMAN_BUCKET_SIZE);
}

bool CAddrManEntry::IsTerrible(int64_t nNow) const
{
    const int64_t nSeen = nTime;
    if (nLastAttemptTime != 0 && nLastAttemptTime >= nNow - ADDRMAN_RECENT_ATTEMPT) return false;
    if (nSeen > nNow + ADDRMAN_FUTURE_TOLERANCE || nSeen == 0) return true;
    if (nNow - nSeen > ADDRMAN_HORIZON) return true;
    if (nLastGoodTime == 0 && nAttemptCount >= ADDRMAN_RETRIES) return true;
    if (nNow - nLastGoodTime > ADDRMAN_MIN_FAIL && nAttemptCount >= ADDRMAN_MAX_FAILURES) return true;
    return false;
}

double CAddrManEntry::GetChance(int64_t nNow) const
{
    double fChance = 1.0;
    // The cap keeps the chance above zero: 8 or more attempts give 0.66^8, about 0.036, and a
    // recent attempt cuts that to about 0.00036.
    for (int n = 0; n < std::min(nAttemptCount, 8); ++n) fChance *= 0.66;
    // A negative difference (an attempt stamped in the future) counts as recent.
    if (nNow - nLastAttemptTime < ADDRMAN_SELECT_RECENT_ATTEMPT) fChance *= 0.01;
    return fChance;
}
