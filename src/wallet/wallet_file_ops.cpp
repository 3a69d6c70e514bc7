// Loading the wallet from its file, zapping its transactions, and flushing the environment.
#include "wallet/wallet.h"

#include "chain/chainstate_globals.h"
#include "util/log.h"
#include "util/ui_interface.h"
#include "wallet/walletdb.h"

WalletLoadResult CWallet::LoadWallet(bool& fFirstRunRet)
{
    if (!fHasFile) return LOAD_OK;
    fFirstRunRet = false;
    WalletLoadResult result = CWalletDB(strFileName, "cr+").LoadWallet(*this);
    if (result == LOAD_NEEDS_REWRITE) {
        // The old encrypted layout kept unencrypted pool keys: the rewrite leaves them out.
        if (CDB::Rewrite(strFileName, "\x04pool")) {
            LOCK(cs_wallet);
            setInternalKeyPool.clear();
            setExternalKeyPool.clear();
            nKeysLeftSinceAutoBackup = 0;
        }
    }

    // An encryption cut short after its commit is finished before anything else uses the wallet.
    if ((result == LOAD_OK || result == LOAD_RECORDS_SKIPPED) && IsCrypted() && IsEncryptionPending()) {
        LogPrintf("CWallet::LoadWallet -- the encryption of %s did not finish: removing the keys it left in the "
                  "clear\n",
                  strFileName);
        EncryptionCleanup cleanup;
        FinishEncryption(cleanup);
        if (!cleanup.fFileCleaned) result = LOAD_ENCRYPTION_UNFINISHED;
    }

    {
        LOCK2(cs_main, cs_wallet);
        for (const auto& item : mapWallet) {
            const CWalletTx& wtx = item.second;
            for (unsigned int i = 0; i < wtx.vout.size(); ++i) {
                if (IsMine(*this, wtx.vout[i].scriptPubKey) != OWN_NONE && !IsSpent(item.first, i)) {
                    setOwnUnspent.insert(COutPoint(item.first, i));
                }
            }
        }
    }
    if (result != LOAD_OK) return result;

    fFirstRunRet = !vchDefaultPubKey.IsValid();
    uiInterface.NotifyWalletLoaded(this);
    return LOAD_OK;
}

WalletLoadResult CWallet::ZapWalletTransactions(int nMode)
{
    if (!fHasFile) return LOAD_OK;
    return CWalletDB(strFileName, "cr+").ZapWalletTx(*this, nMode);
}

void CWallet::Flush(bool fShutdown) { bitdb.Flush(fShutdown); }
