#include "node/wallet_layer.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/validation_interface.h"
#include "node/block_import_thread.h"
#include "node/init_reporting.h"
#include "primitives/transaction.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "validation/chainstate_queries.h"
#include "wallet/keepass.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"
#include "wallet/wallet_flush_thread.h"
#include "wallet/wallet_rpc_seam.h"
#include "wallet/wallet_salvage.h"
#include "wallet/wallet_settings.h"
#include "wallet/wallet_tx.h"
#include "wallet/wallet_zap.h"
#include "wallet/walletdb.h"

#include <boost/thread/thread.hpp>

#include <memory>
#include <set>

namespace {

constexpr size_t MAX_MNEMONIC_PASSPHRASE = 256;

// The upgrade of -upgradewallet (default on for a new wallet). Problems go to strErrors.
void UpgradeWallet(CWallet& wallet, bool fFirstRun, std::ostringstream& strErrors)
{
    if (!GetArgBool("-upgradewallet", fFirstRun)) return;
    int nMaxVersion = static_cast<int>(GetArgInt64("-upgradewallet", 0));
    if (nMaxVersion == 0) {
        LogPrintf("Performing wallet upgrade to %i\n", FEATURE_LATEST);
        nMaxVersion = WALLET_FILE_VERSION;
        wallet.SetMinVersion(FEATURE_LATEST);
    } else {
        LogPrintf("Allowing wallet upgrade up to %i\n", nMaxVersion);
    }
    if (nMaxVersion < wallet.GetVersion()) strErrors << TranslateText("Cannot downgrade wallet") << "\n";
    wallet.SetMaxVersion(nMaxVersion);
}

bool HoldsKeys(const CWallet& wallet)
{
    std::set<CKeyID> setKeys;
    wallet.GetKeys(setKeys);
    return !setKeys.empty();
}

// A new wallet's HD chain, default key, best block and first backup. False after an error.
bool SetUpNewWallet(CWallet& wallet, std::ostringstream& strErrors)
{
    RandAddSeedPerfmon();
    if (GetArgBool("-usehd", DEFAULT_USE_HD_WALLET) && !wallet.IsHDEnabled()) {
        if (GetArgString("-mnemonicpassphrase", "").size() > MAX_MNEMONIC_PASSPHRASE) {
            return InitError(TranslateText("Mnemonic passphrase is too long, must be at most 256 characters"));
        }
        wallet.GenerateNewHDChain();
        wallet.SetMinVersion(FEATURE_HD);
    }

    CPubKey newDefaultKey;
    if (wallet.GetKeyFromPool(newDefaultKey, false)) {
        if (!wallet.SetDefaultKey(newDefaultKey) ||
            !wallet.SetAddressBookEntry(wallet.vchDefaultPubKey.GetID(), "", "receive")) {
            strErrors << TranslateText("Cannot write default address") << "\n";
        }
    }
    {
        LOCK(cs_main);
        wallet.SetBestChain(chainActive.GetLocator());
    }

    std::string strWarning;
    std::string strError;
    if (!::AutoBackupWallet(&wallet, "", strWarning, strError)) {
        if (!strWarning.empty()) InitWarning(strWarning);
        if (!strError.empty()) return InitError(strError);
    }
    return true;
}

// Where the start-up rescan begins: genesis with -rescan or an unfinished zap, else the fork point
// of the stored best block (genesis without one); null on an empty chain.
const CBlockIndex* RescanStart(const std::string& strWalletFile, bool fFromGenesis)
{
    const bool fRescanAll = fFromGenesis || GetArgBool("-rescan", false);
    CBlockLocator locator;
    bool fHaveLocator = false;
    if (!fRescanAll) {
        CWalletDB walletdb(strWalletFile);
        fHaveLocator = walletdb.ReadBestBlock(locator);
    }
    LOCK(cs_main);
    if (fHaveLocator) return FindForkInGlobalIndex(chainActive, locator);
    return chainActive.Genesis();
}

// Whether every block from the tip back to pindexStart still has its data (a pruned node).
bool HaveBlocksBackTo(const CBlockIndex* pindexStart)
{
    LOCK(cs_main);
    const CBlockIndex* block = chainActive.Tip();
    while (block != pindexStart && block->pprev != nullptr && (block->pprev->nStatus & BLOCK_HAVE_DATA) != 0 &&
           block->pprev->nTx > 0) {
        block = block->pprev;
    }
    return block == pindexStart;
}

// Reads the blocks the wallet has not seen yet, all of them while a zap is unfinished, which ends
// once they have been read. A block that cannot be read leaves the stored best block just before
// it, so that the next start reads it again. False after an error.
bool RescanWallet(CWallet& wallet, const UnfinishedZap& zap)
{
    const CBlockIndex* pindexStart = RescanStart(wallet.strFileName, zap.IsPending());
    const CBlockIndex* pindexTip = nullptr;
    {
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
    }
    if (pindexStart == nullptr || pindexTip == pindexStart) {
        // No block to read: the zap waits for one unless it has nothing to restore (a re-index
        // connects the blocks later, without the metadata).
        if (zap.IsPending() && zap.vWtx.empty()) static_cast<void>(FinishZap(wallet, zap, true));
        return true;
    }
    if (fPruneMode && !HaveBlocksBackTo(pindexStart)) {
        return InitError(TranslateText("Prune: last wallet synchronisation goes beyond pruned data. You need to "
                                       "-reindex (download the whole blockchain again in case of pruned node)"));
    }

    uiInterface.InitMessage(TranslateText("Rescanning..."));
    LogPrintf("Rescanning last %i blocks (from block %i)...\n", pindexTip->nHeight - pindexStart->nHeight,
              pindexStart->nHeight);
    const int64_t nStart = GetTimeMilliseconds();
    const CBlockIndex* pindexUnread = nullptr;
    wallet.ScanForWalletTransactions(pindexStart, true, &pindexUnread);
    LogPrintf(" rescan      %15dms\n", GetTimeMilliseconds() - nStart);
    CBlockLocator locator;
    if (pindexUnread == nullptr || pindexUnread->pprev != nullptr) {
        LOCK(cs_main);
        locator = chainActive.GetLocator(pindexUnread != nullptr ? pindexUnread->pprev : nullptr);
    }
    if (pindexUnread == nullptr) {
        wallet.SetBestChain(locator);
    } else {
        // The wallet stores no best block while that block waits (an empty locator means genesis).
        if (!CWalletDB(wallet.strFileName).WriteBestBlock(locator)) {
            LogPrintf("The wallet's best block could not be written\n");
        }
    }
    ++nWalletDbUpdateCount;

    // A zap that stays unfinished is logged and finished by the next start; this one goes on.
    if (zap.IsPending()) static_cast<void>(FinishZap(wallet, zap, pindexUnread == nullptr));
    return true;
}

// The warning of a load that skipped records. A file that a salvage rebuilt may lack keys the
// salvage could not read: then it is not said that all keys were read.
void ReportSkippedRecords(const std::string& strWalletFile, const WalletSalvage& salvage)
{
    if (salvage.fReplaced && !salvage.fComplete) {
        // This start's salvage has said so already.
        LogPrintf("Records of the salvaged %s were skipped\n", strWalletFile);
        return;
    }
    const std::string strBackup = FindSalvageBackup(GetDataDirectory());
    if (!strBackup.empty()) {
        InitWarning(TranslateFormat("Error reading %s! Transaction data or address book entries might be missing or "
                                    "incorrect, and keys may be missing: the file was salvaged from a damaged one, "
                                    "kept as %s.",
                                    strWalletFile, strBackup));
        return;
    }
    InitWarning(TranslateText("Error reading wallet.dat! All keys read correctly, but transaction data or address "
                              "book entries might be missing or incorrect."));
}

} // namespace

void InstallWalletLayer() { SetWalletHooks(std::make_shared<CWalletLayer>()); }

bool CWalletLayer::AutoBackupWallet(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    fPruneBackups = AutoBackupWalletFile(strWalletFile, strWarning, strError);
    return fPruneBackups;
}

bool CWalletLayer::VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    const bool fChecked = CWallet::VerifyWalletFile(strWalletFile, strWarning, strError, salvage);
    // The backups made before a damaged file's are the last copies of it while it was sound: none
    // of them gives way to the copy this start made or to the salvaged file's.
    if (!fChecked || !strError.empty() || salvage.fReplaced) {
        LogPrintf("%s did not verify: no automatic backup of it is deleted\n", strWalletFile);
        KeepOlderBackups();
        return fChecked;
    }
    if (!fPruneBackups) return true;
    fPruneBackups = false;
    std::string strPruneWarning;
    if (!PruneAutoBackups(strWalletFile, strPruneWarning)) strWarning += strPruneWarning;
    return true;
}

void CWalletLayer::InitKeePass() { keePassInt.init(); }

void CWalletLayer::RegisterRPCCommands() { RegisterWalletRPCCommands(); }

bool CWalletLayer::LoadWallet(const std::string& strWalletFile, std::ostringstream& strErrors)
{
    const bool fZap = GetArgBool("-zapwallettxes", false);
    if (fZap) {
        uiInterface.InitMessage(TranslateText("Zapping all transactions from wallet..."));
        const int nMode = GetArgString("-zapwallettxes", "1") != "2" ? ZAP_KEEP_METADATA : ZAP_DROP_METADATA;
        CWallet zapWallet(strWalletFile);
        if (zapWallet.ZapWalletTransactions(nMode) != LOAD_OK) {
            uiInterface.InitMessage(TranslateText("Error loading wallet.dat: Wallet corrupted"));
            return false;
        }
    }

    uiInterface.InitMessage(TranslateText("Loading wallet..."));
    const int64_t nStart = GetTimeMilliseconds();
    bool fFirstRun = true;
    pwalletMain = std::make_unique<CWallet>(strWalletFile);
    CWallet& wallet = *pwalletMain;
    const WalletLoadResult result = wallet.LoadWallet(fFirstRun);
    fWritable = result == LOAD_OK || result == LOAD_RECORDS_SKIPPED;
    switch (result) {
    case LOAD_OK:
        break;
    case LOAD_CORRUPT:
        strErrors << TranslateText("Error loading wallet.dat: Wallet corrupted") << "\n";
        break;
    case LOAD_RECORDS_SKIPPED:
        ReportSkippedRecords(strWalletFile, salvage);
        break;
    case LOAD_TOO_NEW:
        strErrors << TranslateText("Error loading wallet.dat: Wallet requires newer version of Zorvane Core") << "\n";
        break;
    case LOAD_ENCRYPTION_UNFINISHED:
        strErrors << TranslateText("Error loading wallet.dat: the wallet is encrypted, but the keys it held in the "
                                   "clear could not yet be removed from the wallet file and the database log (see "
                                   "debug.log); restart Zorvane Core to complete the encryption")
                  << "\n";
        break;
    case LOAD_NEEDS_REWRITE:
        strErrors << TranslateText("Wallet needed to be rewritten: restart Zorvane Core to complete") << "\n";
        LogPrintf("%s", strErrors.str());
        return InitError(strErrors.str());
    default:
        strErrors << TranslateText("Error loading wallet.dat") << "\n";
        break;
    }
    // The file stays as the load found it; start-up stops at the node's start with the error.
    if (!fWritable) {
        LogPrintf("%s", strErrors.str());
        return true;
    }

    // A file that holds keys but lost its default key (a salvage may drop the record) is a damaged
    // wallet, not a new one: nothing new is made in it, and its key pool may name keys lost with it.
    if (fFirstRun && HoldsKeys(wallet)) {
        LogPrintf("%s holds keys but no default key: it is not set up as a new wallet\n", strWalletFile);
        fFirstRun = false;
    }
    UpgradeWallet(wallet, fFirstRun, strErrors);
    if (fFirstRun && !SetUpNewWallet(wallet, strErrors)) return false;

    if (!fFirstRun && IsArgSet("-usehd")) {
        const bool fUseHD = GetArgBool("-usehd", DEFAULT_USE_HD_WALLET);
        if (wallet.IsHDEnabled() && !fUseHD) {
            return InitError(TranslateFormat("Error loading %s: You can't disable HD on a already existing HD wallet",
                                             strWalletFile));
        }
        if (!wallet.IsHDEnabled() && fUseHD) {
            return InitError(TranslateFormat(
                "Error loading %s: You can't enable HD on a already existing non-HD wallet", strWalletFile));
        }
    }
    if (GetArgBool("-usehd", DEFAULT_USE_HD_WALLET) && !wallet.IsLocked()) {
        InitWarning(TranslateText(
            "Make sure to encrypt your wallet and delete all non-encrypted backups after you verified that wallet works!"));
    }

    LogPrintf("%s", strErrors.str());
    LogPrintf(" wallet      %15dms\n", GetTimeMilliseconds() - nStart);
    RegisterValidationInterface(&wallet);

    // The zap of this start, or one that a crash or a kill cut short: the rescan finishes it.
    const UnfinishedZap zap = FindUnfinishedZap(strWalletFile);
    if (zap.IsPending() && !fZap) {
        LogPrintf("%s: the removal of its transactions by an earlier -zapwallettxes start did not finish: rescanning "
                  "the chain and restoring the metadata of %u transactions\n",
                  strWalletFile, zap.vWtx.size());
        uiInterface.InitMessage(TranslateText("Finishing the interrupted zapping of the wallet's transactions..."));
    }
    if (!RescanWallet(wallet, zap)) return false;
    wallet.SetBroadcastTransactions(GetArgBool("-walletbroadcast", DEFAULT_WALLETBROADCAST));
    // RPC commands wait for the end of start-up, so none reads the seam before the wallet is whole.
    pRPCSeam = std::make_unique<CWalletRPCSeam>(wallet);
    SetRPCWalletSeam(pRPCSeam.get());
    return true;
}

std::vector<bool> CWalletLayer::LockCoins(const std::vector<COutPoint>& outpoints)
{
    std::vector<bool> vLocked(outpoints.size(), false);
    if (!pwalletMain) return vLocked;
    LOCK(pwalletMain->cs_wallet);
    for (size_t i = 0; i < outpoints.size(); ++i) {
        if (pwalletMain->IsMineInput(CTxIn(outpoints[i])) != OWN_SPENDABLE) continue;
        pwalletMain->LockCoin(outpoints[i]);
        vLocked[i] = true;
    }
    return vLocked;
}

void CWalletLayer::LogWalletSizes()
{
    if (!pwalletMain) return;
    LOCK(pwalletMain->cs_wallet);
    LogPrintf("setExternalKeyPool.size() = %u\n", pwalletMain->KeypoolCountExternalKeys());
    LogPrintf("setInternalKeyPool.size() = %u\n", pwalletMain->KeypoolCountInternalKeys());
    LogPrintf("mapWallet.size() = %u\n", pwalletMain->mapWallet.size());
    LogPrintf("mapAddressBook.size() = %u\n", pwalletMain->mapAddressBook.size());
}

void CWalletLayer::StartWalletThreads(boost::thread_group& threadGroup)
{
    if (!pwalletMain || !fWritable) return;
    // Blocks the chain state had not written are reconnected by the import thread; a transaction
    // that needs them (its inputs, its lock time) is accepted only after that. From then on a new
    // tip resubmits what has fallen out of the pool.
    CWallet* const pwallet = pwalletMain.get();
    RunAfterBlockImport([pwallet] {
        pwallet->ReacceptWalletTransactions();
        pwallet->ResubmitOnNewTips();
    });
    const std::string strFile = pwalletMain->strFileName;
    threadGroup.create_thread([strFile] {
        try {
            ThreadFlushWallet(strFile);
        } catch (const boost::thread_interrupted&) {
        }
    });
}

void CWalletLayer::FlushWallet(bool fFinal)
{
    if (pwalletMain) pwalletMain->Flush(fFinal);
}

void CWalletLayer::DeleteWallet()
{
    SetRPCWalletSeam(nullptr);
    pRPCSeam.reset();
    pwalletMain.reset();
}
