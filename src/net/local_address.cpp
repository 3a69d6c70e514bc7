/*
 * Keeps a scored table of this node's own addresses and picks from it the one to announce to a
 * peer. AddLocal filters what enters, GetBestLocalAddress ranks the entries, and AdvertiseLocal
 * offers the result to the peer, sometimes replacing the address with the one the peer reported.
 * The table and the per-network limits share cs_mapLocalHost. Entries are keyed by address alone,
 * so an address has one port at a time.
 */
#include "net/local_address.h"

#include "net/lookup.h"
#include "net/node.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/random.h"

#include <unistd.h>

#include <atomic>
#include <cassert>
#include <string>
#include <vector>

bool fListenEnabled = DEFAULT_LISTEN;
bool fDiscoverEnabled = DEFAULT_DISCOVER;

CCriticalSection cs_mapLocalHost;
std::map<CNetAddress, LocalAddressEntry> mapLocalHost;

namespace {
bool vfLimited[NET_MAX] = {}; // cs_mapLocalHost
// Atomic, so the loopback tests can read it without cs_mapLocalHost.
std::atomic<bool> fLoopbackCountsAsRoutable{false};

// The listen port as the table's endpoints hold it; start-up checks the option's range.
uint16_t ListenPort() { return GetListenPortSetting(); }

// The network is used as an index into vfLimited, so it must lie within the array.
void AssertNetwork(Network network) { assert(network >= 0 && network < NET_MAX); }

class CProcessLocalAddressTable final : public LocalAddressTable
{
public:
    // The leading :: reaches the free function; without it the method would call itself.
    bool AddLocal(const CNetEndpoint& endpoint, int nScore) override { return ::AddLocal(endpoint, nScore); }
    bool RemoveLocal(const CNetEndpoint& endpoint) override { return ::RemoveLocal(endpoint); }
    void SetNetworkLimited(Network network, bool fLimited) override { ::SetNetworkLimited(network, fLimited); }
};
} // namespace

void SetLoopbackCountsAsRoutable(bool fOn) { fLoopbackCountsAsRoutable = fOn; }

bool IsTestLoopback(const CNetAddress& address)
{
    // IsLocal also holds for 0/8, which is no loopback.
    const bool fLoopback = address.IsLocal() && !(address.IsIPv4() && address.GetByte(3) == 0);
    return fLoopback && fLoopbackCountsAsRoutable;
}

bool IsRoutableOrTestLoopback(const CNetAddress& address) { return address.IsRoutable() || IsTestLoopback(address); }

bool AddLocal(const CNetEndpoint& endpoint, int nScore)
{
    if (!IsRoutableOrTestLoopback(endpoint)) return false;
    // With discovery off, only scores from LOCAL_MANUAL upwards get in.
    if (!fDiscoverEnabled && nScore < LOCAL_MANUAL) return false;
    if (IsAddressLimited(endpoint)) return false;

    LogPrintf("AddLocal(%s,%i)\n", endpoint.ToString(), nScore);
    LOCK(cs_mapLocalHost);
    const CNetAddress& address = endpoint;
    const auto it = mapLocalHost.find(address);
    if (it == mapLocalHost.end()) {
        mapLocalHost[address] = LocalAddressEntry{nScore, endpoint.GetPort()};
    } else if (nScore >= it->second.nScore) {
        // An equal or higher score takes over the port and ends one above: an entry at 1 added
        // again with 1 becomes 2. A lower score changes nothing, yet the call still returns true.
        it->second = LocalAddressEntry{nScore + 1, endpoint.GetPort()};
    }
    return true;
}

bool AddLocal(const CNetAddress& address, int nScore)
{
    return AddLocal(CNetEndpoint(address, ListenPort()), nScore);
}

bool RemoveLocal(const CNetEndpoint& endpoint)
{
    LOCK(cs_mapLocalHost);
    LogPrintf("RemoveLocal(%s)\n", endpoint.ToString());
    // Only the address part is the key, so the port is ignored, and the result is true even if no
    // entry existed.
    mapLocalHost.erase(endpoint);
    return true;
}

bool MarkLocalAddressSeen(const CNetEndpoint& endpoint)
{
    LOCK(cs_mapLocalHost);
    const auto it = mapLocalHost.find(endpoint);
    if (it == mapLocalHost.end()) return false;
    ++it->second.nScore;
    return true;
}

bool IsLocalAddress(const CNetEndpoint& endpoint)
{
    LOCK(cs_mapLocalHost);
    return mapLocalHost.count(endpoint) > 0;
}

int GetLocalAddressScore(const CNetEndpoint& endpoint)
{
    LOCK(cs_mapLocalHost);
    const auto it = mapLocalHost.find(endpoint);
    return it == mapLocalHost.end() ? LOCAL_NONE : it->second.nScore;
}

bool GetBestLocalAddress(CNetEndpoint& endpoint, const CNetAddress* peer)
{
    if (!fListenEnabled) return false;
    int nBestScore = -1;
    int nBestReachability = -1;
    LOCK(cs_mapLocalHost);
    for (const auto& [address, entry] : mapLocalHost) {
        const int nReachability = address.GetReachabilityFrom(peer);
        // Reachability comes before score: reachability 3 with score 1 beats reachability 2 with
        // score 9. On a full tie the entry earlier in address order stays.
        if (nReachability > nBestReachability || (nReachability == nBestReachability && entry.nScore > nBestScore)) {
            endpoint = CNetEndpoint(address, static_cast<uint16_t>(entry.nPort));
            nBestReachability = nReachability;
            nBestScore = entry.nScore;
        }
    }
    return nBestScore >= 0;
}

CPeerAddress MakeLocalPeerAddress(const CNetAddress* peer, uint64_t nServices)
{
    // The fallback when the table offers nothing: an empty address with the listen port and no
    // services.
    CPeerAddress local(CNetEndpoint(CNetAddress(), ListenPort()), NODE_NONE);
    CNetEndpoint best;
    if (GetBestLocalAddress(best, peer)) local = CPeerAddress(best, nServices);
    local.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    return local;
}

bool IsPeerLocalAddressGood(CNode* pnode)
{
    CNetEndpoint reported;
    {
        // The endpoint is copied under the lock, so the tests below see one value and take
        // cs_mapLocalHost without holding cs_peerStats.
        LOCK(pnode->cs_peerStats);
        reported = pnode->localEndpoint;
    }
    return fDiscoverEnabled && pnode->peerAddr.IsRoutable() && reported.IsRoutable() && !IsAddressLimited(reported);
}

void AdvertiseLocal(CNode* pnode)
{
    if (!fListenEnabled || !pnode->fHandshakeDone) return;
    CPeerAddress local = MakeLocalPeerAddress(&pnode->peerAddr, pnode->nOurServices);
    if (IsPeerLocalAddressGood(pnode)) {
        // A score above LOCAL_MANUAL makes our own choice more trusted, so the peer's view
        // replaces it less often: a draw from 8 rather than 2 must give 0. An unroutable choice is
        // replaced without a draw.
        const uint64_t nChance = GetLocalAddressScore(local) > LOCAL_MANUAL ? 8 : 2;
        if (!local.IsRoutable() || GetRand(nChance) == 0) {
            // The peer's view of our address; our port, services and time stay.
            LOCK(pnode->cs_peerStats);
            static_cast<CNetAddress&>(local) = static_cast<const CNetAddress&>(pnode->localEndpoint);
        }
    }
    // Tested again after the possible replacement, so the empty fallback address is not offered
    // when the peer's view did not replace it.
    if (local.IsRoutable()) {
        LogPrintf("AdvertiseLocal: advertising address %s\n", local.ToString());
        pnode->OfferAddress(local);
    }
}

void SetNetworkLimited(Network network, bool fLimited)
{
    AssertNetwork(network);
    // Requests for the unroutable class are ignored, so its flag stays false.
    if (network == NET_UNROUTABLE) return;
    LOCK(cs_mapLocalHost);
    vfLimited[network] = fLimited;
}

bool IsNetworkLimited(Network network)
{
    AssertNetwork(network);
    LOCK(cs_mapLocalHost);
    return vfLimited[network];
}

bool IsAddressLimited(const CNetAddress& address) { return IsNetworkLimited(address.GetNetwork()); }

bool IsReachableNetwork(Network network) { return !IsNetworkLimited(network); }

bool IsReachableAddress(const CNetAddress& address) { return IsReachableNetwork(address.GetNetwork()); }

void Discover()
{
    if (!fDiscoverEnabled) return;
    char hostName[256] = {};
    // The length leaves out the last byte, which stays zero and ends the string even if the name
    // was cut short.
    if (gethostname(hostName, sizeof(hostName) - 1) != 0) return;
    std::vector<CNetAddress> addresses;
    if (!LookupAddresses(hostName, addresses, 0, true)) return;
    for (const CNetAddress& address : addresses) {
        if (AddLocal(address, LOCAL_IF)) LogPrintf("%s: %s - %s\n", "Discover", hostName, address.ToString());
    }
}

LocalAddressTable& GetProcessLocalAddressTable()
{
    // Built on the first call and kept until exit; callers share this one object and must not
    // delete it.
    static CProcessLocalAddressTable table;
    return table;
}
