// The payment queue (which masternode a vote, or a miner without votes, names) and the last
// payment of each entry.
#include "masternode/masternode_man.h"

#include "chain/block_read.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chain/subsidy.h"
#include "chainparams/chainparams.h"
#include "masternode/collateral_lookup.h"
#include "masternode/masternode_payments.h"
#include "masternode/masternode_sync_view.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "validation/chainstate_queries.h"

#include <algorithm>

namespace {

// After the first scan, a masternode node looks back this many blocks per entry and tip.
constexpr int LAST_PAID_SCAN_DEPTH = 100;
// Votes a payee needs at a height before that block is read for its payment.
constexpr int LAST_PAID_MIN_VOTES = 2;

// A masternode with an expired watchdog stays in the queue only while
// SPORK_14_REQUIRE_VIGILOR_FLAG is inactive; once that spork is active, only MASTERNODE_ENABLED
// qualifies.
bool IsQueueState(int nState)
{
    return nState == MASTERNODE_ENABLED ||
           (nState == MASTERNODE_WATCHDOG_EXPIRED && !IsSporkActive(SPORK_14_REQUIRE_VIGILOR_FLAG));
}

using QueueEntry = std::pair<int, const CMasternode*>;

// The longest unpaid first; equal heights by collateral outpoint.
bool PaidBefore(const QueueEntry& a, const QueueEntry& b)
{
    // The outpoint decides ties because std::sort gives no order to equal elements, and many
    // entries can share a height. Without it, the group cut off after a tenth could differ between
    // nodes.
    if (a.first != b.first) return a.first < b.first;
    return a.second->vin.prevout < b.second->vin.prevout;
}

} // namespace

// Filters the list, sorts what is left by last paid height and picks the best score from the
// front. nCountRet is the number of entries that passed the filters, and it is set even when the
// block hash lookup then fails.
bool CMasternodeMan::GetNextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                                        CMasternodeInfo& infoRet) const
{
    infoRet = CMasternodeInfo();
    nCountRet = 0;
    if (!IsWinnersListSynced()) return false;

    // cs_main comes before cs, the same order as in CheckAndRemove; the reverse order here could
    // deadlock with it. The nested call further down takes both again, so the locks must be
    // recursive.
    LOCK2(cs_main, cs);
    const int nMinProtocol = MinPaymentProtocol();
    // Counts by protocol version and serves as the length of one payment round: the waiting time,
    // the collateral depth, the one-third test and the tenth all derive from it.
    const int nMnCount = CountMasternodesAtLeast(nMinProtocol);
    const auto lookup = GetCollateralLookup();
    const double dNow = static_cast<double>(GetNetworkAdjustedTime());

    // Holds pointers into mapEntries, which stay valid only because cs is held until the method
    // returns.
    std::vector<QueueEntry> vecLastPaid;
    for (const auto& [outpoint, mn] : mapEntries) {
        if (!IsQueueState(mn.nState) || mn.nProtocolVersion < nMinProtocol) continue;
        if (masternodePayments.IsPayeeScheduled(mn, nBlockHeight)) continue;
        // A new masternode waits about a full round of the list before it is paid.
        if (fFilterSigTime && static_cast<double>(mn.sigTime) + (static_cast<double>(nMnCount) * 2.6) * 60.0 > dNow) {
            // With 1000 masternodes counted, the wait is 1000 * 2.6 * 60 = 156000 seconds after
            // sigTime, a little over 43 hours.
            continue;
        }
        // The collateral needs at least one confirmation per counted masternode, so with 1000 of
        // them a collateral 999 blocks deep is still left out.
        if (lookup->GetConfirmations(outpoint) < nMnCount) continue;
        vecLastPaid.emplace_back(mn.nLastPaidHeight, &mn);
    }
    nCountRet = static_cast<int>(vecLastPaid.size());
    // If the signature time filter leaves too few, the search runs again without it: of 1000
    // counted, 332 candidates trigger this and 333 do not. The second run passes false, so the
    // recursion ends there.
    if (fFilterSigTime && nCountRet < nMnCount / 3) {
        return GetNextMasternodeInQueueForPayment(nBlockHeight, false, nCountRet, infoRet);
    }

    std::sort(vecLastPaid.begin(), vecLastPaid.end(), PaidBefore);
    uint256 blockHash;
    // Scores come from a block PAYMENT_RANK_DEPTH below the paid one, so its hash must already be
    // in the active chain. A height too close to genesis goes negative and fails.
    const int nScoreHeight = nBlockHeight - PAYMENT_RANK_DEPTH;
    if (nScoreHeight < 0 || !GetBlockHash(blockHash, nScoreHeight)) {
        LogPrintf("CMasternode::GetNextMasternodeInQueueForPayment -- ERROR: GetBlockHash() failed at nBlockHeight "
                  "%d\n",
                  nScoreHeight);
        return false;
    }
    // Among the tenth paid longest ago, the best score wins: no masternode can place itself.
    const int nTenth = nMnCount / 10;
    int nCounted = 0;
    arith_uint256 nHighest = 0;
    const CMasternode* pBest = nullptr;
    for (const QueueEntry& entry : vecLastPaid) {
        const arith_uint256 nScore = entry.second->ComputeScore(blockHash);
        // The strict comparison keeps the earlier, longer unpaid entry on equal scores.
        if (nScore > nHighest) {
            nHighest = nScore;
            pBest = entry.second;
        }
        nCounted++;
        // The limit is a tenth of the counted masternodes, not of the candidates: with 1000
        // counted and 400 candidates, 100 are compared. The test follows the increment, so with 9
        // counted (nTenth is 0) the first candidate is still considered.
        if (nCounted >= nTenth) break;
    }
    if (pBest != nullptr) infoRet = pBest->InfoCopy();
    return infoRet.fValid;
}

bool CMasternodeMan::GetNextMasternodeInQueueForPayment(bool fFilterSigTime, int& nCountRet,
                                                        CMasternodeInfo& infoRet) const
{
    return GetNextMasternodeInQueueForPayment(nCachedBlockHeight.load() + 1, fFilterSigTime, nCountRet, infoRet);
}

// Masternode nodes scan the full stored depth once and then only LAST_PAID_SCAN_DEPTH blocks;
// other nodes use the full depth on each call.
void CMasternodeMan::RefreshLastPaid(const CBlockIndex* pindex)
{
    if (fLiteMode || !IsWinnersListSynced()) return;
    LOCK(cs);
    if (mapEntries.empty()) return;
    const int nMaxBlocksToScanBack =
        (fFirstLastPaidRun || !fMasternodeMode) ? masternodePayments.StorageLimit() : LAST_PAID_SCAN_DEPTH;
    LogPrint("masternode", "CMasternodeMan::RefreshLastPaid -- nCachedBlockHeight=%d, nMaxBlocksToScanBack=%d\n",
             pindex ? pindex->nHeight : -1, nMaxBlocksToScanBack);
    for (auto& [outpoint, mn] : mapEntries) mn.UpdateLastPaidBlock(pindex, nMaxBlocksToScanBack);
    // Cleared only after a scan has run, so calls that returned early above do not use up the deep
    // first scan.
    fFirstLastPaidRun = false;
}

// Walks back from pindex and stops at the payment already known. With pindex at 5000,
// nLastPaidHeight 4950 and a depth of 100, it looks at blocks 5000 down to 4951. If no payment is
// found, both last-paid fields keep their values.
void CMasternode::UpdateLastPaidBlock(const CBlockIndex* pindex, int nMaxBlocksToScanBack)
{
    if (pindex == nullptr) return;
    const CScript mnpayee = PayeeScriptOf(pubKeyCollateralAddress);
    LOCK(masternodePayments.cs_mapMasternodeBlocks);
    const CBlockIndex* pindexActive = pindex;
    for (int i = 0; pindexActive != nullptr && i < nMaxBlocksToScanBack && pindexActive->nHeight > nLastPaidHeight;
         i++, pindexActive = pindexActive->pprev) {
        // The recorded votes act as a cheap filter before the disk read. The continue still steps
        // to the previous block, since that step sits in the loop header.
        const auto it = masternodePayments.mapMasternodeBlocks.find(pindexActive->nHeight);
        if (it == masternodePayments.mapMasternodeBlocks.end() ||
            !it->second.HasPayeeWithVotes(mnpayee, LAST_PAID_MIN_VOTES)) {
            continue;
        }
        CBlock block;
        if (!ReadBlockFromDisk(block, pindexActive, Params().GetConsensus())) continue;
        // The expected amount is worked out from the height and the total value of the coinbase
        // outputs.
        const CAmount nMasternodePayment = GetMasternodePayment(pindexActive->nHeight, block.vtx[0].GetValueOut());
        for (const CTxOut& txout : block.vtx[0].vout) {
            // Script and amount must both match, so another coinbase output to the same script,
            // with a different value, is not taken for the masternode payment.
            if (txout.scriptPubKey == mnpayee && txout.nValue == nMasternodePayment) {
                nLastPaidHeight = pindexActive->nHeight;
                nLastPaidTime = pindexActive->GetBlockTime();
                LogPrint("masternode", "CMasternode::UpdateLastPaidBlock -- searching for block with payment to %s -- "
                                       "found new %d\n",
                         vin.prevout.ToStringShort(), nLastPaidHeight);
                // The walk goes from newest to oldest, so the first match is the latest payment.
                return;
            }
        }
    }
}
