/*
 * Holds one replaceable callback per upper layer and sends both queries through one helper. The
 * setters assign without a lock, so they must finish before another thread can query.
 */
#include "net/relay_payload_sources.h"

#include <utility>

namespace {
RelayPayloadLookup mixingBroadcastLookup;
RelayPayloadLookup txLockRequestLookup;

bool Find(const RelayPayloadLookup& lookup, const uint256& txHash, CDataStream* payload)
{
    // Calling an empty std::function throws, so a layer that installed nothing is answered with
    // false first.
    return lookup && lookup(txHash, payload);
}
} // namespace

void SetMixingBroadcastLookup(RelayPayloadLookup lookup) { mixingBroadcastLookup = std::move(lookup); }

bool FindMixingBroadcast(const uint256& txHash, CDataStream* payload)
{
    return Find(mixingBroadcastLookup, txHash, payload);
}

void SetTxLockRequestLookup(RelayPayloadLookup lookup) { txLockRequestLookup = std::move(lookup); }

bool FindTxLockRequest(const uint256& txHash, CDataStream* payload)
{
    return Find(txLockRequestLookup, txHash, payload);
}
