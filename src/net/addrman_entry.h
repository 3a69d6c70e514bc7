// One address the address manager knows: the gossiped peer address with what this node learned
// of it, and the keyed hashes that decide which buckets and slots it may occupy.
#ifndef ZORVANE_NET_ADDRMAN_ENTRY_H
#define ZORVANE_NET_ADDRMAN_ENTRY_H

#include "net/netaddress.h"
#include "net/peer_address.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/adjusted_time.h"

#include <cstdint>

// Table geometry.
inline constexpr int ADDRMAN_TRIED_BUCKET_COUNT = 256;
inline constexpr int ADDRMAN_NEW_BUCKET_COUNT = 1024;
inline constexpr int ADDRMAN_BUCKET_SIZE = 64;
// How far one network group can spread: tried buckets per address group, new buckets per source
// group, and new-table slots one entry may hold.
inline constexpr int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 8;
inline constexpr int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 64;
inline constexpr int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 8;
// When an entry is terrible: not seen for 30 days; 3 attempts and never a success; 10 attempts
// and no success for 7 days. An attempt in the last 60 s protects it; a last-seen time more than
// 600 s ahead condemns it.
inline constexpr int64_t ADDRMAN_HORIZON = 30 * 24 * 60 * 60;
inline constexpr int ADDRMAN_RETRIES = 3;
inline constexpr int ADDRMAN_MAX_FAILURES = 10;
inline constexpr int64_t ADDRMAN_MIN_FAIL = 7 * 24 * 60 * 60;
inline constexpr int64_t ADDRMAN_RECENT_ATTEMPT = 60;
inline constexpr int64_t ADDRMAN_FUTURE_TOLERANCE = 10 * 60;
// An attempt this recent cuts the selection chance to 1 %.
inline constexpr int64_t ADDRMAN_SELECT_RECENT_ATTEMPT = 10 * 60;

class CAddrManEntry : public CPeerAddress
{
public:
    int64_t nLastAttemptTime = 0; // last connection attempt (memory only); 0 = never
    CNetAddress addrSource;       // the peer that first told us of this address
    int64_t nLastGoodTime = 0;    // last completed connection; 0 = never
    int32_t nAttemptCount = 0;    // attempts since the last success
    int32_t nRefCount = 0;        // new-table slots holding the entry (memory only)
    bool fInTried = false;        // in the tried table (memory only)
    int32_t nRandomIndex = -1;    // position in the manager's random order (memory only)

    CAddrManEntry() = default;
    CAddrManEntry(const CPeerAddress& addr, const CNetAddress& source) : CPeerAddress(addr), addrSource(source) {}

    // Stored: the peer address in its disk form, the source, the last success and the attempts.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(static_cast<CPeerAddress&>(*this), addrSource, nLastGoodTime, nAttemptCount);
    }

    // The tried bucket this entry hashes to under key.
    int GetTriedBucket(const uint256& key) const;
    // The new bucket this entry hashes to under key when source announced it.
    int GetNewBucket(const uint256& key, const CNetAddress& source) const;
    int GetNewBucket(const uint256& key) const { return GetNewBucket(key, addrSource); }
    // The slot of this entry in bucket nBucket of the new (fNew) or tried table.
    int GetBucketPosition(const uint256& key, bool fNew, int nBucket) const;

    // Whether the entry is not worth keeping at time nNow.
    bool IsTerrible(int64_t nNow = GetNetworkAdjustedTime()) const;
    // The relative chance of being selected at time nNow, in (0, 1].
    double GetChance(int64_t nNow = GetNetworkAdjustedTime()) const;
};

#endif // ZORVANE_NET_ADDRMAN_ENTRY_H
