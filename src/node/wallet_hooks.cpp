/*
 * Supplies the behaviour of a node without a wallet and the slot that holds whichever
 * implementation is installed. Callers reach both through WalletLayer.
 */
#include "node/wallet_hooks.h"

#include "node/hook_slot.h"

#include "primitives/transaction.h"

bool CWalletHooks::IsAvailable() const { return false; }
bool CWalletHooks::AutoBackupWallet(const std::string&, std::string&, std::string&) { return false; }
// True here, unlike the backup's false, because having no file to check is no failure.
bool CWalletHooks::VerifyWalletFile(const std::string&, std::string&, std::string&) { return true; }
void CWalletHooks::InitKeePass() {}
void CWalletHooks::RegisterRPCCommands() {}
bool CWalletHooks::LoadWallet(const std::string&, std::ostringstream&) { return true; }
std::vector<bool> CWalletHooks::LockCoins(const std::vector<COutPoint>& outpoints)
{
    // The result keeps one element per outpoint, so callers can index it alike: three outpoints
    // give three times false.
    return std::vector<bool>(outpoints.size(), false);
}
void CWalletHooks::LogWalletSizes() {}
void CWalletHooks::StartWalletThreads(boost::thread_group&) {}
void CWalletHooks::FlushWallet(bool) {}
void CWalletHooks::DeleteWallet() {}

namespace {
CHookSlot<CWalletHooks> slot;
} // namespace

void SetWalletHooks(std::shared_ptr<CWalletHooks> hooks)
{
    slot.Install(std::move(hooks));
}

std::shared_ptr<CWalletHooks> WalletLayer()
{
    return slot.Get();
}
