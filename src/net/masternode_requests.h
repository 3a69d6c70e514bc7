// The masternode layer's scheduled requests for masternode announcements: peers to ask for
// announcements the layer misses, each with the hashes to ask for. The "mnbcon" thread takes
// them one at a time. The layer installs its queue at start-up, before the network threads run;
// until then (and on a node without that layer) nothing is ever scheduled.
#ifndef ZORVANE_NET_MASTERNODE_REQUESTS_H
#define ZORVANE_NET_MASTERNODE_REQUESTS_H

#include "net/endpoint.h"
#include "serialize/uint256.h"

#include <functional>
#include <set>
#include <utility>

using ScheduledMnbRequest = std::pair<CNetEndpoint, std::set<uint256>>;

// Removes and returns the first scheduled request. An empty function restores the default.
void SetScheduledMnbRequestSource(std::function<ScheduledMnbRequest()> source);

// The first scheduled request, taken off the queue; an unset endpoint and an empty set when
// nothing is scheduled.
ScheduledMnbRequest TakeScheduledMnbRequest();

#endif // ZORVANE_NET_MASTERNODE_REQUESTS_H
