// Start-up step 12: the node's start. After the last checks the node finds its own addresses,
// maps its port, and the connection manager starts its threads: from here on the node talks to
// peers.
#ifndef ZORVANE_NODE_NODE_START_H
#define ZORVANE_NODE_NODE_START_H

#include "net/connman.h"

#include <cstdint>

struct AppInitContext;

// The connection manager's options: the services, NODE_NETWORK as the relevant ones, the
// connection limit with at most 8 of them outbound and 1 feeler, the best height, uiInterface,
// and the two buffer limits given in kB (1000 bytes; negative as 0).
CConnmanOptions MakeConnmanOptions(uint64_t nLocalServices, int nMaxConnections, int nBestHeight,
                                   int64_t nMaxSendBufferKB, int64_t nMaxReceiveBufferKB);

// Checks the free disk space, turns collected wallet errors into an error, logs the index and
// wallet sizes, starts Tor control (-listenonion), address discovery, the port mapping (-upnp),
// the connection manager and the miner (-gen, -genproclimit). Requires steps 6 to 11. False after
// the reason was shown.
bool AppInitNodeStart(AppInitContext& context);

#endif // ZORVANE_NODE_NODE_START_H
