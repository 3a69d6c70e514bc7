/*
 * Answers whether an announced item can be skipped, choosing where to look by inventory type.
 * Transactions go through the rejects, the pool, the orphans and the coins cache, blocks through
 * the block index, and the masternode and governance types through CInventoryStores. The two
 * functions at the end tell those stores which requests went out and which peer is gone.
 */
#include "p2p/already_have.h"

#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "net/relay_payload_sources.h"
#include "p2p/inventory_stores.h"
#include "p2p/orphan_pool.h"
#include "p2p/validation_listener.h"

#include <cassert>

namespace {
bool AlreadyHaveTransaction(const uint256& hash)
{
    assert(recentRejects);
    const CBlockIndex* tip = chainActive.Tip();
    // Without a tip the null hash stands in, so the comparison below needs no case of its own.
    const uint256 hashTip = tip ? tip->GetBlockHash() : uint256();
    if (hashTip != hashRejectsTip) {
        // A rejection may not hold on another tip: forget them all.
        hashRejectsTip = hashTip;
        recentRejects->Reset();
    }
    if (recentRejects->Contains(hash)) return true;
    if (mempool.HasTransaction(hash)) return true;
    if (mapOrphans.count(hash)) return true;
    // A confirmed transaction is recognised by its first two outputs only, and only when the
    // cache already holds them: a database read per announcement would cost too much.
    return pcoinsTip && (pcoinsTip->HaveCoinInCache(COutPoint(hash, 0)) || pcoinsTip->HaveCoinInCache(COutPoint(hash, 1)));
}
} // namespace

bool AlreadyHaveInventory(const CInv& inv)
{
    const std::shared_ptr<CInventoryStores> stores = GetInventoryStores();
    switch (inv.type) {
    case MSG_TX:
        return AlreadyHaveTransaction(inv.hash);
    case MSG_BLOCK:
        // An index entry is enough; whether the block's data is held is not asked.
        return LookupBlockIndex(mapBlockIndex, inv.hash) != nullptr;
    case MSG_TXLOCK_REQUEST:
    case MSG_TXLOCK_VOTE:
        return stores->KnowsHash(inv.hash);
    case MSG_SPORK:
        return stores->KnowsSpork(inv.hash);
    case MSG_MASTERNODE_PAYMENT_VOTE:
        return stores->KnowsPaymentVote(inv.hash);
    case MSG_MASTERNODE_PAYMENT_BLOCK: {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, inv.hash);
        // The payees are looked up by height, and the index is what turns the hash into one.
        return pindex != nullptr && stores->HasPayeesForHeight(pindex->nHeight);
    }
    case MSG_MASTERNODE_ANNOUNCE:
        // An announcement under recovery counts as missing, so it can be fetched again although
        // its hash is known.
        return stores->KnowsAnnouncement(inv.hash) && !stores->IsUnderRecovery(inv.hash);
    case MSG_MASTERNODE_PING:
        return stores->KnowsPing(inv.hash);
    case MSG_NXTX:
        return FindMixingBroadcast(inv.hash, nullptr);
    case MSG_GOVERNANCE_OBJECT:
    case MSG_GOVERNANCE_OBJECT_VOTE:
        // Negated because the store answers the opposite question, whether the item should be
        // requested.
        return !stores->ConfirmInventoryRequest(inv);
    case MSG_MASTERNODE_VERIFY:
        return stores->KnowsVerification(inv.hash);
    default:
        return true;
    }
}

void NoteInventoryRequested(const CInv& inv, int32_t nPeer)
{
    GetInventoryStores()->NoteInventoryRequested(inv, nPeer);
}

void ForgetInventoryRequestsOf(int32_t nPeer)
{
    GetInventoryStores()->ForgetPeerRequests(nPeer);
}
