// The wallet's part in start-up and shutdown: the implementation of CWalletHooks that a program
// with a wallet installs. It owns the life of pwalletMain.
#ifndef ZORVANE_NODE_WALLET_LAYER_H
#define ZORVANE_NODE_WALLET_LAYER_H

#include "node/wallet_hooks.h"
#include "rpc/wallet_seam.h"
#include "wallet/wallet_salvage.h"

#include <memory>

// Installs the wallet layer as the node's wallet hooks.
void InstallWalletLayer();

class CWalletLayer : public CWalletHooks
{
public:
    bool IsAvailable() const override { return true; }
    // Reads the KeePass options into the node's integrator; its exceptions (a "-keepasskey" whose
    // length is not a multiple of 4) go to the start-up sequence, which fails.
    void InitKeePass() override;
    // Without a wallet object: the copy of the file before it is opened. The older backups are
    // pruned only once the file has verified (VerifyWalletFile).
    bool AutoBackupWallet(const std::string& strWalletFile, std::string& strWarning, std::string& strError) override;
    // Keeps what a salvage of the file did for the load that follows. Prunes the automatic backups
    // after the start's copy when the file verified without a salvage.
    bool VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError) override;
    // The wallet's commands; without a loaded wallet they answer "Method not found (disabled)".
    void RegisterRPCCommands() override;
    // A file that loads as corrupt, too new or not rewritable after reordering is left exactly as
    // it is: nothing upgrades, registers or writes the wallet, and no flush thread starts; the
    // error stops start-up at the node's start.
    bool LoadWallet(const std::string& strWalletFile, std::ostringstream& strErrors) override;
    std::vector<bool> LockCoins(const std::vector<COutPoint>& outpoints) override;
    void LogWalletSizes() override;
    void StartWalletThreads(boost::thread_group& threadGroup) override;
    void FlushWallet(bool fFinal) override;
    // Takes the RPC seam away first: by now the RPC server has stopped.
    void DeleteWallet() override;

private:
    // The loaded wallet as the RPC commands see it, installed once the wallet is loaded.
    std::unique_ptr<RPCWalletSeam> pRPCSeam;
    // Whether the loaded wallet's file may be written (the load found nothing that forbids it).
    bool fWritable = false;
    // What the start-up check's salvage did to the file, if anything.
    WalletSalvage salvage;
    // The start made its automatic backup, whose pruning waits for the file's check.
    bool fPruneBackups = false;
};

#endif // ZORVANE_NODE_WALLET_LAYER_H
