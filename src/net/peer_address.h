// The peer address gossiped in "addr" messages and kept by the address manager: an endpoint with
// the peer's service bits and the time it was last seen.
#ifndef ZORVANE_NET_PEER_ADDRESS_H
#define ZORVANE_NET_PEER_ADDRESS_H

#include "net/endpoint.h"
#include "serialize/serialize.h"

#include <cstdint>

// Service bits a node advertises.
enum ServiceFlags : uint64_t {
    NODE_NONE = 0,
    // Serves full blocks (cleared in prune mode); DNS-seed addresses are stored with it.
    NODE_NETWORK = (1 << 0),
    // Serves bloom-filtered connections.
    NODE_BLOOMFILTER = (1 << 2),
};

// From this protocol version on, network address entries carry their time.
inline constexpr int CADDR_TIME_VERSION = 31402;
// The time of an address never seen: 1973-03-03 09:46:40 UTC.
inline constexpr uint32_t PEER_ADDRESS_TIME_INIT = 100000000;

// Serialized forms: on disk the stream version (4 bytes), the time, the services, the address and
// the port (34 bytes); on the network the time (from version 31402 on), the services, address and
// port (30 or 26 bytes); for hashing never the time (26 bytes).
class CPeerAddress : public CNetEndpoint
{
public:
    uint64_t nServices;
    uint32_t nTime;

    CPeerAddress();
    explicit CPeerAddress(const CNetEndpoint& endpoint, uint64_t nServicesIn = NODE_NONE);

    // Services 0 and the initial time; the endpoint is left alone.
    void Init();

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        if (ser_action.ForRead()) Init();
        if (nType & SER_DISK) {
            // Written as the stream's version, read back and discarded.
            int32_t nStoredVersion = nVersion;
            READWRITE(nStoredVersion);
        }
        if ((nType & SER_DISK) || (nVersion >= CADDR_TIME_VERSION && !(nType & SER_GETHASH))) READWRITE(nTime);
        READWRITE(nServices);
        READWRITE(*static_cast<CNetEndpoint*>(this));
    }
};

#endif // ZORVANE_NET_PEER_ADDRESS_H
