// What start-up and the ordered shutdown ask of the wallet layer, behind one replaceable
// interface.
//
// The defaults are a node built without a wallet: start-up takes the -disablewallet path, and
// there is no wallet to back up, verify, flush or delete. The wallet layer installs its own
// implementation before start-up.
#ifndef ZORVANE_NODE_WALLET_HOOKS_H
#define ZORVANE_NODE_WALLET_HOOKS_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class COutPoint;

namespace boost {
class thread_group;
}

class CWalletHooks
{
public:
    virtual ~CWalletHooks() = default;

    // Whether the program has a wallet. Default: no, so the node runs as with -disablewallet.
    virtual bool IsAvailable() const;

    // The automatic backup of the wallet file before it is opened; false when no backup was made,
    // the reason in one of the two texts. Default: no backup, no reason.
    virtual bool AutoBackupWallet(const std::string& strWalletFile, std::string& strWarning, std::string& strError);
    // Checks (and with -salvagewallet salvages) the wallet file; false only when a salvage failed,
    // otherwise problems go into the two texts. Default: nothing to check, true.
    virtual bool VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError);
    // Reads the KeePass options. Default: nothing to read.
    virtual void InitKeePass();
    // Gives the wallet's rows of the RPC command table their handlers; start-up calls it before
    // StartRPC. Default: the rows keep answering "Method not found (disabled)".
    virtual void RegisterRPCCommands();

    // Start-up step 8: creates and loads the wallet of strWalletFile (zapping, upgrading, first-run
    // set-up, rescan) and registers it with the validation event hub. False when start-up must
    // stop here (the reason was shown); problems that stop it only at the node's start are
    // appended to strErrors, each ended by a newline. Called only when IsAvailable and the wallet
    // is not disabled. Default: no wallet is loaded, true.
    virtual bool LoadWallet(const std::string& strWalletFile, std::ostringstream& strErrors);
    // Start-up step 11: under the wallet's lock for the whole walk, locks each outpoint the wallet
    // can spend (excluding it from coin selection); element i tells whether outpoints[i] was
    // locked. Default: no wallet, nothing locked.
    virtual std::vector<bool> LockCoins(const std::vector<COutPoint>& outpoints);
    // Start-up step 12: logs, under the wallet's lock, the sizes of its external and internal key
    // pools, its transactions and its address book. Default: no wallet, no lines.
    virtual void LogWalletSizes();

    // Resubmits the loaded wallet's unconfirmed transactions and adds its flush thread to the
    // group (the end of start-up). Default: no wallet is loaded.
    virtual void StartWalletThreads(boost::thread_group& threadGroup);

    // Writes the loaded wallet's pending changes; with fFinal the database environment closes.
    // Default: no wallet is loaded.
    virtual void FlushWallet(bool fFinal);
    // Deletes the loaded wallet object. Default: there is none.
    virtual void DeleteWallet();
};

// Installs the wallet's implementation; null brings back the defaults. Meant for start-up and
// tests, before the start-up sequence runs.
void SetWalletHooks(std::shared_ptr<CWalletHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CWalletHooks> WalletLayer();

#endif // ZORVANE_NODE_WALLET_HOOKS_H
