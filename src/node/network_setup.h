// Start-up step 6: the network set-up. The connection manager and the peer logic over it come into
// being, the user agent and the network options take effect, the listening sockets are bound and
// the node's own addresses recorded; no connection is made until the node starts (step 12).
#ifndef ZORVANE_NODE_NETWORK_SETUP_H
#define ZORVANE_NODE_NETWORK_SETUP_H

#include <cstddef>

struct AppInitContext;

// The longest user agent the node announces.
inline constexpr size_t MAX_SUBVERSION_LENGTH = 256;

// Creates g_connman and peerLogic (registered with the event hub, its handlers on the node
// signals), builds strUserAgent, applies -chainguard, -onlynet, -whitelist, -proxy, -onion,
// -listen, -discover, -dns, -blocksonly, binds -bind, -whitebind or the any-addresses, records
// -externalip, queues -seednode, creates and registers the masternode layer's listener and sets
// -maxuploadtarget. Requires step 2's context; g_connman must not exist yet (assertion). False
// after InitError at the first refused option. What it created stays for the shutdown.
bool AppInitNetwork(AppInitContext& context);

#endif // ZORVANE_NODE_NETWORK_SETUP_H
