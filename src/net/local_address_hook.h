// The node's table of its own addresses and its network limits, as the code that feeds it from
// outside the connection manager reaches it (the onion service of the Tor control). The table
// itself installs its operations here at start-up; until one is installed a node has no such
// table: no address is admitted, removing one changes nothing and no network limit is kept.
#ifndef ZORVANE_NET_LOCAL_ADDRESS_HOOK_H
#define ZORVANE_NET_LOCAL_ADDRESS_HOOK_H

#include "net/endpoint.h"
#include "net/netaddress.h"

// Score levels of a local address by its source; peers' reports may raise a score beyond them.
enum LocalAddressScore {
    LOCAL_NONE = 0,  // not a local address
    LOCAL_IF,        // an interface address
    LOCAL_BIND,      // a routable address bound for listening
    LOCAL_UPNP,      // the gateway's external address
    LOCAL_MANUAL,    // "-externalip" and the onion service; admitted even with "-discover=0"
};

// Every operation may be called from any thread; implementations take their own locks.
class LocalAddressTable
{
public:
    virtual ~LocalAddressTable() = default;
    // Offers endpoint with nScore; true when the table admitted it.
    virtual bool AddLocal(const CNetEndpoint& endpoint, int nScore);
    // Withdraws endpoint's address; always true.
    virtual bool RemoveLocal(const CNetEndpoint& endpoint);
    // Marks the network as limited (true) or usable (false).
    virtual void SetNetworkLimited(Network net, bool fLimited);
};

// Installs table (not owned; it must outlive its use), or the table-less default for nullptr.
void SetLocalAddressTable(LocalAddressTable* table);
// The installed table, or the default.
LocalAddressTable& GetLocalAddressTable();

#endif // ZORVANE_NET_LOCAL_ADDRESS_HOOK_H
