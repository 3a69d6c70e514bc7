// What the layers above may hold for a transaction about to be relayed, in place of the plain
// transaction: the mixing layer a masternode-signed broadcast of it, SwiftLock an accepted lock
// request for it. Each layer installs its lookup at start-up, before the network threads run;
// until then (and on a node without that layer) a lookup holds nothing.
#ifndef ZORVANE_NET_RELAY_PAYLOAD_SOURCES_H
#define ZORVANE_NET_RELAY_PAYLOAD_SOURCES_H

#include "serialize/streams.h"
#include "serialize/uint256.h"

#include <functional>

// Whether the layer holds its payload for the transaction hash; when it does and payload is not
// null, the payload's wire form is appended to it. Called from any thread that relays.
using RelayPayloadLookup = std::function<bool(const uint256& txHash, CDataStream* payload)>;

// The mixing layer's broadcast transactions (FindNXTX; found when the stored broadcast's
// transaction is not the empty one). An empty function restores the default.
void SetMixingBroadcastLookup(RelayPayloadLookup lookup);
bool FindMixingBroadcast(const uint256& txHash, CDataStream* payload);

// SwiftLock's accepted lock requests (HasTxLockRequest / GetTxLockRequest; a lock request has the
// transaction's wire form). An empty function restores the default.
void SetTxLockRequestLookup(RelayPayloadLookup lookup);
bool FindTxLockRequest(const uint256& txHash, CDataStream* payload);

#endif // ZORVANE_NET_RELAY_PAYLOAD_SOURCES_H
