// The node's store of masternode-signed mixing transactions: what the peer logic serves as "nxtx"
// and relays with inventory type 16, kept until 24 blocks after its confirmation.
#include "cloakpay/cloakpay.h"

#include "chain/chain.h"
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "masternode/masternode_sync_view.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/process_settings.h"

// Guards mapNXTX, which is keyed by transaction hash. Where cs_main is needed too, it is taken
// first.
CCriticalSection cs_mapnxtx;
std::map<uint256, CNocmixBroadcastTx> mapNXTX;

// emplace keeps an entry that is already there, so a second broadcast of the same transaction
// changes nothing.
void CCloakPay::StoreNXTX(const CNocmixBroadcastTx& nxtx)
{
    LOCK(cs_mapnxtx);
    mapNXTX.emplace(nxtx.tx.GetHash(), nxtx);
}

// Returns a copy, usable after the lock is released; an unknown hash gives a default object, which
// CommitFinalTransaction recognises by IsSet().
CNocmixBroadcastTx CCloakPay::FindNXTX(const uint256& hash)
{
    LOCK(cs_mapnxtx);
    const auto it = mapNXTX.find(hash);
    return it == mapNXTX.end() ? CNocmixBroadcastTx() : it->second;
}

void CCloakPay::CheckNXTXes(int nHeight)
{
    LOCK(cs_mapnxtx);
    for (auto it = mapNXTX.begin(); it != mapNXTX.end();) {
        if (it->second.IsExpired(nHeight)) {
            // erase hands back the next element, since an erased iterator may no longer be
            // advanced.
            it = mapNXTX.erase(it);
        } else {
            ++it;
        }
    }
    LogPrint("cloakpay", "CCloakPay::CheckNXTXes -- mapNXTX.size()=%llu\n", mapNXTX.size());
}

void CCloakPay::NotifyBlockTip(const CBlockIndex* pindex)
{
    if (pindex == nullptr || fLiteMode || !IsMasternodeListSynced()) return;
    CheckNXTXes(pindex->nHeight);
}

// Records the height of the block holding the transaction, or -1 when no block is given.
// Transactions not in the store are ignored, and a block missing from the index leaves the old
// height in place.
void CCloakPay::UpdateNXTXConfirmation(const CTransaction& tx, const CBlock* pblock)
{
    if (tx.IsCoinBase()) return;
    LOCK2(cs_main, cs_mapnxtx);
    const uint256 hash = tx.GetHash();
    const auto it = mapNXTX.find(hash);
    if (it == mapNXTX.end()) return;
    if (pblock == nullptr) {
        it->second.nConfirmationHeight = -1;
    } else {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, pblock->GetHash());
        if (pindex == nullptr) {
            LogPrint("cloakpay", "CCloakPayClient::SyncTransaction -- Failed to find block %s\n",
                     pblock->GetHash().ToString());
            return;
        }
        it->second.nConfirmationHeight = pindex->nHeight;
    }
    LogPrint("cloakpay", "CCloakPayClient::SyncTransaction -- txid=%s\n", hash.ToString());
}
