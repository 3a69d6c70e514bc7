// The node's own addresses as others may reach them, each with a score of how much the node
// believes in it, and the networks it refuses to use. From the table it picks the address it
// announces to a given peer.
//
// cs_mapLocalHost, a leaf lock, guards the table and the limit flags.
#ifndef ZORVANE_NET_LOCAL_ADDRESS_H
#define ZORVANE_NET_LOCAL_ADDRESS_H

#include "net/endpoint.h"
#include "net/listen_port.h"
#include "net/local_address_hook.h"
#include "net/netaddress.h"
#include "net/peer_address.h"
#include "util/sync.h"

#include <cstdint>
#include <map>

class CNode;

// The score levels (LocalAddressScore) are those of local_address_hook.h.

struct LocalAddressEntry {
    int nScore = 0;
    int nPort = 0;
};

// Defaults of "-listen" and "-discover".
inline constexpr bool DEFAULT_LISTEN = true;
inline constexpr bool DEFAULT_DISCOVER = true;

// Set by start-up from the options before the network threads run; read without a lock.
extern bool fListenEnabled;
extern bool fDiscoverEnabled;

// The table, keyed by address alone (the port is the entry's).
extern CCriticalSection cs_mapLocalHost;
extern std::map<CNetAddress, LocalAddressEntry> mapLocalHost; // cs_mapLocalHost

// A test network run on one machine puts its nodes on loopback. While this process-wide switch is
// on (off by default; only the test network's node turns it on, on regtest, before start-up), a
// loopback address (127/8, ::1) counts as routable for the table's admission and for the
// masternode list's private/local filter, and for nothing else. Any thread.
void SetLoopbackCountsAsRoutable(bool fOn);
// A loopback address while the switch is on.
bool IsTestLoopback(const CNetAddress& address);
// address.IsRoutable(), or IsTestLoopback(address).
bool IsRoutableOrTestLoopback(const CNetAddress& address);

// Adds endpoint with nScore, unless it is not routable (IsRoutableOrTestLoopback), its network is limited, or discovery is
// off and nScore is below LOCAL_MANUAL (false then). A known address gets nScore + 1 and the new
// port when nScore is at least its score, and is otherwise left alone (true all the same).
bool AddLocal(const CNetEndpoint& endpoint, int nScore);
// As above with the listen port.
bool AddLocal(const CNetAddress& address, int nScore);
// Forgets the endpoint's address; always true.
bool RemoveLocal(const CNetEndpoint& endpoint);
// A peer reported the address for us: its score goes up by one. False when it is not in the table.
bool MarkLocalAddressSeen(const CNetEndpoint& endpoint);
bool IsLocalAddress(const CNetEndpoint& endpoint);
// The score of the endpoint's address, LOCAL_NONE when absent.
int GetLocalAddressScore(const CNetEndpoint& endpoint);

// The entry that serves the peer best (reachability from it, then score; the first in address
// order on a tie), with its port. False when listening is off or the table is empty. peer may
// be null.
bool GetBestLocalAddress(CNetEndpoint& endpoint, const CNetAddress* peer = nullptr);
// What to announce to the peer: the best local address with nServices, else the unset address
// with the listen port and no services; its time is the network-adjusted time.
CPeerAddress MakeLocalPeerAddress(const CNetAddress* peer, uint64_t nServices);
// Discovery is on, the peer's address is routable and so is our address as it reported it, on a
// network that is not limited.
bool IsPeerLocalAddressGood(CNode* pnode);
// Offers our address to a peer that finished its handshake, while listening: the best local
// address, or now and then (always when ours is not routable) the one the peer reported for us.
// Called by the send logic.
void AdvertiseLocal(CNode* pnode);

// Limits are per network; NET_UNROUTABLE is never limited, and setting it changes nothing.
// network must be below NET_MAX (assertion).
void SetNetworkLimited(Network network, bool fLimited = true);
bool IsNetworkLimited(Network network);
bool IsAddressLimited(const CNetAddress& address);
bool IsReachableNetwork(Network network);
bool IsReachableAddress(const CNetAddress& address);

// Adds the addresses the machine's host name resolves to, with LOCAL_IF; nothing when discovery
// is off or the name cannot be had.
void Discover();

// This table as the Tor control reaches it: start-up installs it with SetLocalAddressTable
// before the Tor control starts.
LocalAddressTable& GetProcessLocalAddressTable();

#endif // ZORVANE_NET_LOCAL_ADDRESS_H
