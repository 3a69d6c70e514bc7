// The order in which ranking sorts masternodes by score: the lower score first, ties broken by the
// collateral outpoint (its hash bytes from byte 0, then its index), so that every node ranks alike.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_SCORE_ORDER_H
#define ZORVANE_MASTERNODE_MASTERNODE_SCORE_ORDER_H

#include "masternode/masternode_entry.h"
#include "serialize/arith_uint256.h"

#include <utility>

using ScoredMasternode = std::pair<arith_uint256, const CMasternode*>;

// A strict weak order on pairs whose masternodes are not null.
bool CompareMasternodeScore(const ScoredMasternode& a, const ScoredMasternode& b);
// Ranking's order, the reverse: the greater score first, ties to the greater outpoint.
inline bool RanksBefore(const ScoredMasternode& a, const ScoredMasternode& b) { return CompareMasternodeScore(b, a); }

#endif // ZORVANE_MASTERNODE_MASTERNODE_SCORE_ORDER_H
