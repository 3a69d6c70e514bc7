/*
 * Compares two scores and falls back to the collateral outpoints when these are equal.
 */
#include "masternode/masternode_score_order.h"

bool CompareMasternodeScore(const ScoredMasternode& a, const ScoredMasternode& b)
{
    const int nScore = a.first.CompareTo(b.first);
    if (nScore != 0) return nScore < 0;
    return a.second->vin.prevout < b.second->vin.prevout;
}
