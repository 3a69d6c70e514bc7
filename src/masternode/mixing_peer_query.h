// Whether a peer is the mixing client's current masternode, which the list keeps connected when it
// closes its masternode connections. The default is a node without a mixing client: no peer is.
// The mixing layer installs its answer at start-up, before the network threads run.
#ifndef ZORVANE_MASTERNODE_MIXING_PEER_QUERY_H
#define ZORVANE_MASTERNODE_MIXING_PEER_QUERY_H

#include <functional>

class CNode;

// An empty function brings back the default. Start-up and tests only.
void SetCurrentMixingPeerQuery(std::function<bool(const CNode*)> query);
// Any thread; the installed query takes the client's own lock.
bool IsCurrentMixingPeer(const CNode* pnode);

#endif // ZORVANE_MASTERNODE_MIXING_PEER_QUERY_H
