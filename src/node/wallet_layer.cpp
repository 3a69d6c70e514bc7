#include "node/wallet_layer.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/validation_interface.h"
#include "node/init_reporting.h"
#include "primitives/transaction.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"
#include "wallet/wallet_flush_thread.h"
#include "wallet/wallet_settings.h"

#include <boost/thread/thread.hpp>

#include <memory>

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
        wallet.SetDefaultKey(newDefaultKey);
        if (!wallet.SetAddressBookEntry(wallet.vchDefaultPubKey.GetID(), "", "receive")) {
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

} // namespace

void InstallWalletLayer() { SetWalletHooks(std::make_shared<CWalletLayer>()); }

bool CWalletLayer::AutoBackupWallet(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    return ::AutoBackupWallet(nullptr, strWalletFile, strWarning, strError);
}

bool CWalletLayer::VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError)
{
    return CWallet::VerifyWalletFile(strWalletFile, strWarning, strError);
}

void CWalletLayer::RegisterRPCCommands() { RegisterWalletRPCCommands(); }

bool CWalletLayer::LoadWallet(const std::string& strWalletFile, std::ostringstream& strErrors)
{
    if (GetArgBool("-zapwallettxes", false)) {
        uiInterface.InitMessage(TranslateText("Zapping all transactions from wallet..."));
        std::vector<CWalletTx> vWtx;
        CWallet zapWallet(strWalletFile);
        if (zapWallet.ZapWalletTransactions(vWtx) != LOAD_OK) {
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
        InitWarning(TranslateText("Error reading wallet.dat! All keys read correctly, but transaction data or address "
                                  "book entries might be missing or incorrect."));
        break;
    case LOAD_TOO_NEW:
        strErrors << TranslateText("Error loading wallet.dat: Wallet requires newer version of Zorvane Core") << "\n";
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

    wallet.SetBroadcastTransactions(GetArgBool("-walletbroadcast", DEFAULT_WALLETBROADCAST));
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

void CWalletLayer::DeleteWallet() { pwalletMain.reset(); }
