// Requests already answered for (or sent to) a peer, by the peer's network address: the
// masternode layer and governance answer some requests only once per period. Each record is a
// request name with an expiry time; it counts while its expiry is later than now (GetTime, which
// follows the mock time). The port and service bits of a peer address are not part of the key,
// so every connection from one IP address shares its records.
//
// Process-wide: fulfilledRequestMan. Every operation holds cs_mapFulfilledRequests, a leaf lock,
// for its whole duration.
#ifndef ZORVANE_NET_NETFULFILLEDMAN_H
#define ZORVANE_NET_NETFULFILLEDMAN_H

#include "net/netaddress.h"
#include "serialize/serialize.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>

class CFulfilledRequestManager
{
public:
    // Per address: request name -> expiry time in seconds since 1970.
    using RequestTimes = std::map<std::string, int64_t>;
    using RequestMap = std::map<CNetAddress, RequestTimes>;

    CFulfilledRequestManager() = default;
    CFulfilledRequestManager(const CFulfilledRequestManager&) = delete;
    CFulfilledRequestManager& operator=(const CFulfilledRequestManager&) = delete;

    // Records the request until now + the network's fulfilled-request lifetime; a repeated add
    // moves the expiry. Requires selected chain parameters.
    void AddFulfilledRequest(const CNetAddress& address, const std::string& strRequest);
    // True while the address has the request and its expiry is later than now. Expired records
    // stay until CheckAndRemove.
    bool HasFulfilledRequest(const CNetAddress& address, const std::string& strRequest);
    // Forgets the request; the address keeps its (possibly empty) entry.
    void RemoveFulfilledRequest(const CNetAddress& address, const std::string& strRequest);
    // Drops every request whose expiry is earlier than now, then every address left without one.
    void CheckAndRemove();
    void Clear();
    // "Nodes with fulfilled requests: <number of addresses>".
    std::string ToString();

    // The cache payload: the map of addresses (16 bytes each) to maps of name -> int64 expiry,
    // in map order; expired records are kept. Reading keeps the first of repeated keys and
    // replaces the map only once the whole payload was read: a failed read (exception from the
    // stream) leaves the map as it was.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        LOCK(cs_mapFulfilledRequests);
        ::Serialize(s, mapFulfilledRequests);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        RequestMap mapRead;
        ::Unserialize(s, mapRead);
        LOCK(cs_mapFulfilledRequests);
        mapFulfilledRequests.swap(mapRead);
    }

private:
    mutable CCriticalSection cs_mapFulfilledRequests;
    RequestMap mapFulfilledRequests;
};

extern CFulfilledRequestManager fulfilledRequestMan;

#endif // ZORVANE_NET_NETFULFILLEDMAN_H
