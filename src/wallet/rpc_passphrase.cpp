// The commands that protect the wallet with its passphrase: encryptwallet, walletpassphrase (the
// timed unlock, ended by the "lockwallet" timer), walletlock and walletpassphrasechange. The three
// that need an encrypted wallet have no help for an unencrypted one, encryptwallet none for an
// encrypted one; a help request they do not answer returns true.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/timers.h"
#include "rpc/wallet_seam.h"
#include "util/format.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/encryption_cleanup.h"
#include "wallet/rpc_secret_param.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/salvage_leftovers.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The longest timed unlock, in seconds (about three years): now + timeout and the timer's
// milliseconds both stay far from overflowing.
constexpr int64_t MAX_UNLOCK_SECONDS = 100000000;

// Builds the error and leaves the throw to the caller. fEncrypted is the state the wallet is in,
// not the one the command needs: "walletlock" with false reads "running with an unencrypted
// wallet, but walletlock was called."
UniValue WrongEncryptionState(const std::string& strCommand, bool fEncrypted)
{
    return JSONRPCError(RPC_WALLET_WRONG_ENC_STATE,
                        std::string("Error: running with an ") + (fEncrypted ? "encrypted" : "unencrypted") +
                            " wallet, but " + strCommand + " was called.");
}

// Shared by the unlock and the passphrase change, so a wrong passphrase gives the same code and
// text in both.
UniValue IncorrectPassphrase()
{
    return JSONRPCError(RPC_WALLET_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
}

} // namespace

// Checks the passphrase by unlocking, refills the key pool while the keys are available, then
// either locks again at once or records the end time and starts the timer that will lock the
// wallet.
UniValue walletpassphrase(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    // The usage text is limited to an encrypted wallet. On an unencrypted one a wrong number of
    // arguments falls through to the state error below, which is thrown before any argument is
    // read.
    if (pwalletMain->IsCrypted() && (fHelp || params.size() < 2 || params.size() > 3)) {
        throw std::runtime_error(
            "walletpassphrase \"passphrase\" timeout ( mixingonly )\n"
            "\nStores the wallet decryption key in memory for 'timeout' seconds.\n"
            "This is needed prior to performing transactions related to private keys such as sending QVX\n"
            "\nArguments:\n"
            "1. \"passphrase\"        (string, required) The wallet passphrase\n"
            "2. timeout             (numeric, required) The time to keep the decryption key in seconds "
            "(at most 100000000; 0 or less locks the wallet again at once).\n"
            "3. mixingonly          (boolean, optional, default=false) If is true sending functions are disabled.\n"
            "\nNote:\n"
            "Issuing the walletpassphrase command while the wallet is already unlocked will set a new unlock\n"
            "time that overrides the old one if the wallet is unlocked for mixing only.\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 60 seconds\n" +
            HelpExampleCli("walletpassphrase", "\"my pass phrase\" 60") +
            "\nUnlock the wallet for 60 seconds but allow CloakPay mixing only\n" +
            HelpExampleCli("walletpassphrase", "\"my pass phrase\" 60 true") +
            "\nLock the wallet again (before 60 seconds)\n" + HelpExampleCli("walletlock", "") +
            "\nAs json rpc call\n" + HelpExampleRpc("walletpassphrase", "\"my pass phrase\", 60"));
    }

    // Held to the end of the call, so the lock state tested below cannot change before Unlock acts
    // on it.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    if (fHelp) return true;
    if (!pwalletMain->IsCrypted()) throw WrongEncryptionState("walletpassphrase", false);

    const SecureString strWalletPass = TakeSecretParam(params, 0);
    // Only the upper end is clamped: 200000000 becomes 100000000, while zero and negative values
    // pass through and are handled after the unlock.
    const int64_t nTimeout = std::min(params[1].get_int64(), MAX_UNLOCK_SECONDS);
    const bool fForMixingOnly = OptionalBool(params, 2);

    // While the wallet is open for mixing only, IsLocked(true) is false but IsLocked() is still
    // true. A repeated mixing-only request is refused here, whereas a request for a full unlock
    // passes this test and the next one and so upgrades the wallet.
    if (fForMixingOnly && !pwalletMain->IsLocked(true) && pwalletMain->IsLocked()) {
        throw JSONRPCError(RPC_WALLET_ALREADY_UNLOCKED, "Error: Wallet is already unlocked for mixing only.");
    }
    // A fully unlocked wallet refuses both kinds of request, so a running unlock cannot be
    // extended or narrowed; walletlock has to be called first.
    if (!pwalletMain->IsLocked()) {
        throw JSONRPCError(RPC_WALLET_ALREADY_UNLOCKED, "Error: Wallet is already fully unlocked.");
    }
    // A wrong passphrase leaves through here, before the end time and the timer are touched, so an
    // earlier mixing-only unlock keeps its own schedule.
    if (!pwalletMain->Unlock(strWalletPass, fForMixingOnly)) throw IncorrectPassphrase();
    // New keys can only be stored in an encrypted wallet while it is unlocked, so the refill has
    // to come before the branch that may lock it again.
    pwalletMain->TopUpKeyPool();

    if (nTimeout <= 0) {
        // The unlock still checked the passphrase and refilled the pool; nothing stays open.
        RelockWallet(pwalletMain.get());
        return NullUniValue;
    }
    {
        // The inner scope releases this lock before the timer is set. The value stored is an
        // absolute time: a timeout of 60 at time 1000 gives 1060.
        LOCK(cs_nWalletUnlockTime);
        nWalletUnlockTime = GetTimeSeconds() + nTimeout;
    }
    // Not under cs_nWalletUnlockTime: replacing the timer waits for an old one firing right now,
    // which takes that lock. Should it fire first, the wallet ends locked with the time 0.
    CWallet* const wallet = pwalletMain.get();
    // The fixed name means there is one relock timer at a time, so the timer of an earlier
    // mixing-only unlock cannot cut this one short. The lambda holds a plain pointer, which
    // requires the wallet to outlive the timer.
    RPCRunLater("lockwallet", [wallet] { RelockWallet(wallet); }, nTimeout);
    return NullUniValue;
}

// Works whether or not the wallet is unlocked, since the old passphrase is passed along with the
// new one and no lock state is tested here.
UniValue walletpassphrasechange(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (pwalletMain->IsCrypted() && (fHelp || params.size() != 2)) {
        throw std::runtime_error(
            "walletpassphrasechange \"oldpassphrase\" \"newpassphrase\"\n"
            "\nChanges the wallet passphrase from 'oldpassphrase' to 'newpassphrase'.\n"
            "\nArguments:\n"
            "1. \"oldpassphrase\"      (string) The current passphrase\n"
            "2. \"newpassphrase\"      (string) The new passphrase\n"
            "\nExamples:\n" +
            HelpExampleCli("walletpassphrasechange", "\"old one\" \"new one\"") +
            HelpExampleRpc("walletpassphrasechange", "\"old one\", \"new one\""));
    }

    {
        // The locks cover only the state checks and are released at the end of this scope, because
        // the change itself must run without cs_wallet.
        LOCK2(cs_main, pwalletMain->cs_wallet);
        if (fHelp) return true;
        if (!pwalletMain->IsCrypted()) throw WrongEncryptionState("walletpassphrasechange", false);
    }

    const SecureString strOldWalletPass = TakeSecretParam(params, 0);
    // SecretNul::REFUSE is given for the new passphrase only. The old one is not being chosen
    // here, merely compared with what the wallet already uses, so it is read under the default
    // handling.
    const SecureString strNewWalletPass = TakeSecretParam(params, 1, SecretNul::REFUSE);
    // An empty string on either side gets the short usage text and never reaches the wallet, so
    // this command cannot be used to remove the passphrase.
    if (strOldWalletPass.empty() || strNewWalletPass.empty()) {
        throw std::runtime_error("walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.");
    }
    // The wallet takes cs_wallet itself and must be called without it.
    if (!pwalletMain->ChangeWalletPassphrase(strOldWalletPass, strNewWalletPass)) throw IncorrectPassphrase();
    return NullUniValue;
}

// Ends an unlock early. It does not cancel the "lockwallet" timer; a later walletpassphrase with a
// positive timeout replaces it.
UniValue walletlock(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (pwalletMain->IsCrypted() && (fHelp || !params.empty())) {
        throw std::runtime_error(
            "walletlock\n"
            "\nRemoves the wallet encryption key from memory, locking the wallet.\n"
            "After calling this method, you will need to call walletpassphrase again\n"
            "before being able to call any methods which require the wallet to be unlocked.\n"
            "\nExamples:\n"
            "\nSet the passphrase for 2 minutes to perform a transaction\n" +
            HelpExampleCli("walletpassphrase", "\"my pass phrase\" 120") +
            "\nPerform a send (requires passphrase set)\n" +
            HelpExampleCli("sendtoaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 1.0") +
            "\nClear the passphrase since we are done before 2 minutes is up\n" + HelpExampleCli("walletlock", "") +
            "\nAs json rpc call\n" + HelpExampleRpc("walletlock", ""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    if (fHelp) return true;
    if (!pwalletMain->IsCrypted()) throw WrongEncryptionState("walletlock", false);
    {
        // The wallet is locked and the end time cleared under one hold of this mutex, so a thread
        // that takes it does not find a locked wallet with an end time still set. The 0 means that
        // no timed unlock is running.
        LOCK(cs_nWalletUnlockTime);
        pwalletMain->Lock();
        nWalletUnlockTime = 0;
    }
    return NullUniValue;
}

namespace {

// The sentences of encryptwallet's reply about the automatic backups.
std::string DescribeReplacedBackups(const PlainBackupsReplaced& replaced, bool fFileCleaned)
{
    // The count is always stated, even when it is 0, so the reply shows that the backups were
    // dealt with.
    std::string strText = FormatToString(" %u automatic backups made before encryption were overwritten and removed.",
                                         replaced.vRemoved.size());
    if (!replaced.vFailed.empty()) {
        strText += " These could not be removed and still hold the keys in the clear: ";
        // The separator goes in front of each path except the first, so two paths read "a, b" with
        // no trailing comma.
        for (size_t i = 0; i < replaced.vFailed.size(); i++) strText += (i ? ", " : "") + replaced.vFailed[i];
        strText += ".";
    }
    // The order of the cases matters. An empty strFreshBackup means a failed backup only if
    // backups are on and the file was cleaned; in the two earlier cases none was attempted yet,
    // and reporting a failure would mislead the user.
    if (replaced.fBackupsOff) {
        strText += " Automatic backups are off: none of the encrypted wallet was made.";
    } else if (!fFileCleaned) {
        strText += " A new automatic backup of the encrypted wallet is made once its file holds no key in the clear.";
    } else if (replaced.strFreshBackup.empty()) {
        strText += " No automatic backup of the encrypted wallet could be made.";
    } else {
        strText += " A new automatic backup of the encrypted wallet was made: " + replaced.strFreshBackup + ".";
    }
    return strText;
}

// encryptwallet's reply: the wallet is encrypted, and what of the steps after that did not
// complete.
std::string DescribeEncryption(const EncryptionCleanup& cleanup)
{
    // Encryption has already succeeded at this point, so the text opens with that and later
    // problems are appended as further sentences instead of being raised as errors.
    std::string strText = "Wallet encrypted; Zorvane Core server stopping, restart to run with encrypted wallet.";
    if (cleanup.strKeyPoolError.empty()) {
        strText += " The keypool has been flushed.";
    } else {
        strText += " The keypool could not be renewed: " + cleanup.strKeyPoolError + ".";
    }
    strText += " You need to make a new backup.";
    strText += DescribeReplacedBackups(cleanup.backups, cleanup.fFileCleaned);
    if (!cleanup.fFileCleaned) {
        strText += " The keys the wallet held in the clear could not yet be removed from the wallet file and the "
                   "database log (see debug.log): the next start removes them before it loads the wallet.";
    }
    // This text comes without a leading space, unlike the sentences above, so one is added, and
    // only when there is something to report.
    const std::string strLeftovers = DescribeKeptLeftovers(cleanup.salvageLeftovers.vKept);
    if (!strLeftovers.empty()) strText += " " + strLeftovers;
    return strText;
}

} // namespace

// Encrypts a wallet that has no passphrase yet, then stops the node and returns a report of the
// clean-up. Success cannot be followed by more work in the same run, as the reply asks for a
// restart.
UniValue encryptwallet(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (!pwalletMain->IsCrypted() && (fHelp || params.size() != 1)) {
        throw std::runtime_error(
            "encryptwallet \"passphrase\"\n"
            "\nEncrypts the wallet with 'passphrase'. This is for first time encryption.\n"
            "After this, any calls that interact with private keys such as sending or signing \n"
            "will require the passphrase to be set prior the making these calls.\n"
            "Use the walletpassphrase call for this, and then walletlock call.\n"
            "If the wallet is already encrypted, use the walletpassphrasechange call.\n"
            "Note that this will shutdown the server.\n"
            "\nArguments:\n"
            "1. \"passphrase\"    (string) The pass phrase to encrypt the wallet with. It must be at least 1 "
            "character, but should be long.\n"
            "\nExamples:\n"
            "\nEncrypt you wallet\n" +
            HelpExampleCli("encryptwallet", "\"my pass phrase\"") +
            "\nNow set the passphrase to use the wallet, such as for signing or sending QVX\n" +
            HelpExampleCli("walletpassphrase", "\"my pass phrase\"") +
            "\nNow we can so something like sign\n" +
            HelpExampleCli("signmessage", "\"zorvaneaddress\" \"test message\"") +
            "\nNow lock the wallet again by removing the passphrase\n" + HelpExampleCli("walletlock", "") +
            "\nAs a json rpc call\n" + HelpExampleRpc("encryptwallet", "\"my pass phrase\""));
    }

    {
        // The state is tested under the locks, which are then released for EncryptWallet. The
        // answer may be out of date by the time that call runs, so its own result still has to be
        // checked.
        LOCK2(cs_main, pwalletMain->cs_wallet);
        if (fHelp) return true;
        if (pwalletMain->IsCrypted()) throw WrongEncryptionState("encryptwallet", true);
    }

    // A passphrase with an embedded NUL is refused, as for the new one in walletpassphrasechange,
    // because it is about to become the only way to the keys.
    const SecureString strWalletPass = TakeSecretParam(params, 0, SecretNul::REFUSE);
    if (strWalletPass.empty()) {
        throw std::runtime_error("encryptwallet <passphrase>\n"
                                 "Encrypts the wallet with <passphrase>.");
    }
    // The wallet takes cs_wallet itself and must be called without it (its fatal path stops the node).
    // It replaces the automatic backups that hold the keys in the clear.
    EncryptionCleanup cleanup;
    if (!pwalletMain->EncryptWallet(strWalletPass, cleanup)) {
        // Thrown before the shutdown request, so a failure reported this way leaves the node
        // running.
        throw JSONRPCError(RPC_WALLET_ENCRYPTION_FAILED, "Error: Failed to encrypt the wallet.");
    }
    // This only requests the stop, so the report can still be built and returned to the caller. It
    // comes after success alone, since the server is meant to be restarted with the encrypted
    // wallet.
    StartShutdown();
    return DescribeEncryption(cleanup);
}
