// Choosing the inbound peer to drop when every inbound slot is taken: the peers most worth
// keeping (distinct network groups, low pings, recent transactions and blocks, long connections)
// are protected, and the victim comes from the network group with the most of the rest.
#ifndef ZORVANE_NET_EVICTION_H
#define ZORVANE_NET_EVICTION_H

#include "net/node.h"

#include <cstdint>
#include <optional>
#include <vector>

// A copy of what the choice needs of one inbound node.
struct CEvictionCandidate {
    NodeId nodeId = 0;
    int64_t nConnectedAt = 0;    // seconds
    int64_t nBestPingMicros = 0; // the int64 maximum until the first pong
    int64_t nLastBlockAt = 0;    // seconds; 0 for never
    int64_t nLastTxAt = 0;       // seconds; 0 for never
    bool fNetworkNode = false;
    bool fRelaysTx = false;
    bool fHasBloomFilter = false;
    std::vector<unsigned char> vchGroup;
    std::vector<unsigned char> vchKeyedGroup;
};
using CEvictionCandidateList = std::vector<CEvictionCandidate>;

// The candidate of a node; takes the node's cs_filter. Under cs_vNodes.
CEvictionCandidate MakeEvictionCandidate(CNode* pnode);

// Each true when a sorts before b; a sort leaves the candidates most worth keeping at the end.
bool CompareEvictionByKeyedGroup(const CEvictionCandidate& a, const CEvictionCandidate& b);
bool CompareEvictionByPing(const CEvictionCandidate& a, const CEvictionCandidate& b);
bool CompareEvictionByTxTime(const CEvictionCandidate& a, const CEvictionCandidate& b);
bool CompareEvictionByBlockTime(const CEvictionCandidate& a, const CEvictionCandidate& b);
bool CompareEvictionByConnectTime(const CEvictionCandidate& a, const CEvictionCandidate& b);

// Protects 4 keyed groups, the 8 lowest pings, the 4 latest transaction and the 4 latest block
// deliverers and the longest-connected half of the rest, then picks the most recently connected
// member of the largest network group left (of equal sizes the group whose newest member came
// later; on equal times the group found first). None when nothing is left to pick from.
std::optional<NodeId> SelectNodeToEvict(CEvictionCandidateList candidates);

#endif // ZORVANE_NET_EVICTION_H
