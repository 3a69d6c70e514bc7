/*
 * Holds one replaceable query without a lock, so it must be set before other threads ask; while it
 * is empty, the answer is false.
 */
#include "masternode/mixing_peer_query.h"

#include <utility>

namespace {
std::function<bool(const CNode*)> currentMixingPeerQuery;
} // namespace

void SetCurrentMixingPeerQuery(std::function<bool(const CNode*)> query) { currentMixingPeerQuery = std::move(query); }

bool IsCurrentMixingPeer(const CNode* pnode) { return currentMixingPeerQuery && currentMixingPeerQuery(pnode); }
