// The wallet's side of the validation event hub.
#include "wallet/wallet.h"

#include "chain/chainstate_globals.h"
#include "script/standard.h"
#include "util/log.h"
#include "wallet/db_env.h"
#include "wallet/reserve_key.h"

void CWallet::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    LOCK2(cs_main, cs_wallet);
    if (!AddToWalletIfInvolvingMe(tx, pblock, true)) return;

    // What the transaction spends is no longer what the records it spends cached.
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it != mapWallet.end()) it->second.ClearCachedAmounts();
    }
    fTallyCacheValid = false;
    fTallyCacheNonDenomValid = false;
}

void CWallet::SetBestChain(const CBlockLocator& loc)
{
    {
        // The stored best block must stay before a block a rescan could not read.
        LOCK(cs_wallet);
        if (!hashRescanUnreadBlock.IsNull()) return;
    }
    // After a failed write a block's transactions may lack their records: the next start's rescan
    // from the stored best block finds them again.
    if (bitdb.WriteFailed()) return;
    CWalletDB walletdb(strFileName);
    if (!walletdb.WriteBestBlock(loc) && fHasFile) LogPrintf("SetBestChain: the best block could not be written\n");
}

bool CWallet::UpdatedTransaction(const uint256& hashTx)
{
    LOCK(cs_wallet);
    if (mapWallet.count(hashTx) == 0) return false;
    NotifyTransactionChanged(this, hashTx, CT_UPDATED);
    return true;
}

void CWallet::Inventory(const uint256& hash)
{
    LOCK(cs_wallet);
    const auto it = mapRequestCounts.find(hash);
    if (it != mapRequestCounts.end()) ++it->second;
}

void CWallet::ResetRequestCount(const uint256& hash)
{
    LOCK(cs_wallet);
    mapRequestCounts[hash] = 0;
}

void CWallet::GetScriptForMining(std::shared_ptr<CReserveScript>& script)
{
    auto rKey = std::make_shared<CReserveKey>(this);
    CPubKey pubkey;
    if (!rKey->GetReservedKey(pubkey)) return;
    script = rKey;
    script->reserveScript = GetScriptForRawPubKey(pubkey);
}
