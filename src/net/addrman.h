// The address manager: the node's table of known peer addresses. Addresses heard of sit in the
// new table, addresses this node has connected to in the tried table; both are split into
// buckets of 64 slots, and which bucket and slot an address may take is decided by hashes under
// a secret key with the address's network group (and, in the new table, the announcing peer's),
// so that one source or one address range reaches only a few buckets.
#ifndef ZORVANE_NET_ADDRMAN_H
#define ZORVANE_NET_ADDRMAN_H

#include "net/addrman_entry.h"
#include "net/endpoint.h"
#include "net/netaddress.h"
#include "net/peer_address.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/adjusted_time.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A GetAddresses answer holds this share of the entries, and at most this many.
inline constexpr int ADDRMAN_GETADDR_MAX_PCT = 23;
inline constexpr int ADDRMAN_GETADDR_MAX = 2500;
// UpdateConnected refreshes a last-seen time older than this.
inline constexpr int64_t ADDRMAN_CONNECTED_REFRESH = 20 * 60;

// Every public operation holds cs (recursive) throughout and takes no other lock but the
// network clock's and the log's. Entries are keyed by network address alone: at most one entry
// per address whatever the port, and the operations that name an endpoint ignore an entry whose
// port differs. No operation reports an error; broken invariants stop the program (assert).
class CAddrMan
{
public:
    CAddrMan();
    // Virtual because RandomInt is: a test's manager may be destroyed through this type.
    virtual ~CAddrMan() = default;
    CAddrMan(const CAddrMan&) = delete;
    CAddrMan& operator=(const CAddrMan&) = delete;

    // Adds addr, announced by source, its last-seen time lowered by nTimePenalty seconds. True
    // when the address was new to the manager (even when it then found no room and was dropped).
    bool Add(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty = 0);
    // Adds each address in turn; true when any was new.
    bool Add(const std::vector<CPeerAddress>& vAddr, const CNetAddress& source, int64_t nTimePenalty = 0);
    // The connection to addr completed its handshake: moves the entry to the tried table.
    void MarkGood(const CNetEndpoint& addr, int64_t nTime = GetNetworkAdjustedTime());
    // A connection to addr is being tried.
    void AttemptLocked(const CNetEndpoint& addr, int64_t nTime = GetNetworkAdjustedTime());
    // A randomly chosen entry (from the new table only when fNewOnly), or the empty entry, whose
    // address is not valid, when there is none.
    CAddrManEntry Select(bool fNewOnly = false);
    // A random sample of the entries that are not terrible, for a peer's request for addresses.
    std::vector<CPeerAddress> GetAddresses();
    // A connection to addr was closed: refreshes its last-seen time.
    void UpdateConnected(const CNetEndpoint& addr, int64_t nTime = GetNetworkAdjustedTime());
    // The service flags addr announced; they replace the stored ones.
    void SetServices(const CNetEndpoint& addr, uint64_t nServices);

    // The number of entries.
    size_t size() const;
    // Forgets every entry and draws a new key.
    void Clear();

    // The "peers.dat" payload (layout in doc/peers_and_banlist_format.md).
    void Serialize(CDataStream& s) const;
    // Clears, then rebuilds the manager from s; entries are renumbered. Throws
    // std::ios_base::failure on malformed data, leaving the manager cleared.
    void Unserialize(CDataStream& s);

    // For tests and fuzzing: the first broken invariant between operations, or "" when none.
    std::string CheckInvariants() const;

protected:
    // A uniform integer in [0, nMax); every random choice but Select's probing steps comes here.
    // Requires nMax >= 1.
    virtual int RandomInt(int nMax);

private:
    mutable CCriticalSection cs;

    int nIdCounter;                                                // guarded by cs
    std::map<int, CAddrManEntry> mapInfo;                          // guarded by cs
    std::map<CNetAddress, int> mapAddrIndex;                       // guarded by cs
    std::vector<int> vRandom;                                      // guarded by cs
    int nTried;                                                    // guarded by cs
    int vvTried[ADDRMAN_TRIED_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];  // guarded by cs
    int nNew;                                                      // guarded by cs
    int vvNew[ADDRMAN_NEW_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];      // guarded by cs
    uint256 nBucketKey;                                            // guarded by cs

    // The internal forms below require cs.
    void ClearUnlocked();
    CAddrManEntry* Find(const CNetAddress& addr, int* pnId = nullptr);
    CAddrManEntry* Create(const CPeerAddress& addr, const CNetAddress& source, int* pnId = nullptr);
    void SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2);
    void Delete(int nId);
    void ClearNew(int nUBucket, int nUBucketPos);
    void MakeTried(CAddrManEntry& info, int nId);
    bool AddUnlocked(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty);
    void MarkGoodUnlocked(const CNetEndpoint& addr, int64_t nTime);
    void Attempt(const CNetEndpoint& addr, int64_t nTime);
    CAddrManEntry SelectUnlocked(bool fNewOnly);
    std::vector<CPeerAddress> GetAddressesUnlocked();
    void UpdateConnectedUnlocked(const CNetEndpoint& addr, int64_t nTime);
    void SetServicesUnlocked(const CNetEndpoint& addr, uint64_t nServices);
    void UnserializeUnlocked(CDataStream& s);
};

#endif // ZORVANE_NET_ADDRMAN_H
