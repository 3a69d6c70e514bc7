#include "wallet/wallet_zap.h"

#include "util/log.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

namespace {

// Files wtx under nOrderPos in the wallet's history instead of its present position. Callers hold
// cs_wallet.
void MoveInHistory(CWallet& wallet, CWalletTx& wtx, int64_t nOrderPos)
{
    auto range = wallet.mapOrderedItems.equal_range(wtx.nOrderPosition);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.first != &wtx) continue;
        wallet.mapOrderedItems.erase(it);
        break;
    }
    wallet.mapOrderedItems.insert(std::make_pair(nOrderPos, TxPair(&wtx, nullptr)));
}

} // namespace

UnfinishedZap FindUnfinishedZap(const std::string& strWalletFile)
{
    UnfinishedZap zap;
    CWalletDB walletdb(strWalletFile, "r");
    if (!walletdb.ReadZapPending(zap.nMode)) {
        zap.nMode = 0;
        return zap;
    }
    // A mark whose value does not read still marks the zap.
    if (zap.nMode != ZAP_KEEP_METADATA && zap.nMode != ZAP_DROP_METADATA) zap.nMode = ZAP_KEEP_METADATA;
    // A record that does not read is logged and left out: it can restore nothing, and the zap's
    // end erases it with the others.
    std::vector<uint256> vTxHash;
    zap.fReadAll = walletdb.FindZappedTx(vTxHash, zap.vWtx);
    return zap;
}

bool FinishZap(CWallet& wallet, const UnfinishedZap& zap, bool fRescanComplete)
{
    // The lock before the handle: a backup or a rewrite under cs_wallet waits for handles to close.
    LOCK(wallet.cs_wallet);
    CWalletDB walletdb(wallet.strFileName);
    bool fRestored = true;
    size_t nRestored = 0;
    for (const CWalletTx& wtxOld : zap.vWtx) {
        const auto it = wallet.mapWallet.find(wtxOld.GetHash());
        if (it == wallet.mapWallet.end()) continue;
        CWalletTx& wtx = it->second;
        MoveInHistory(wallet, wtx, wtxOld.nOrderPosition);
        wtx.mapTxValues = wtxOld.mapTxValues;
        wtx.vOrderFormEntries = wtxOld.vOrderFormEntries;
        wtx.nReceivedTime = wtxOld.nReceivedTime;
        wtx.nSmartTime = wtxOld.nSmartTime;
        wtx.fCreatedHere = wtxOld.fCreatedHere;
        wtx.strSourceAccount = wtxOld.strSourceAccount;
        wtx.nOrderPosition = wtxOld.nOrderPosition;
        if (!wtx.WriteToDisk(&walletdb)) {
            LogPrintf("The metadata of %s could not be written\n", wtx.GetHash().ToString());
            fRestored = false;
        }
        ++nRestored;
    }
    wallet.MarkAllDirty();

    const bool fFinished = fRescanComplete && zap.fReadAll && fRestored && walletdb.EraseZapRecords();
    // The checkpoint puts the restored records, and the zap's end after them, on the disk.
    const bool fSynced = walletdb.Close();
    if (!fFinished || !fSynced) {
        LogPrintf("The removal of the wallet's transactions by -zapwallettxes is not finished (%s): the next start "
                  "rescans the chain and restores them again\n",
                  !fRescanComplete ? "the rescan did not read every block"
                  : !zap.fReadAll  ? "its records could not be read"
                                   : "a write failed");
        return false;
    }
    LogPrintf("The removal of the wallet's transactions by -zapwallettxes is finished: %u of them found again got "
              "their metadata back\n",
              nRestored);
    return true;
}
