/*
 * Holds the one installed wallet seam in an atomic pointer, along with the unlock time and its
 * lock, and answers the RPC commands' questions about it.
 */
#include "rpc/wallet_seam.h"

#include "rpc/protocol.h"
#include "util/sync.h"

#include <univalue.h>

#include <atomic>

namespace {
std::atomic<const RPCWalletSeam*> walletSeam{nullptr};
} // namespace

std::atomic<int64_t> nWalletUnlockTime{0};
CCriticalSection cs_nWalletUnlockTime;

const RPCWalletSeam* GetRPCWalletSeam() { return walletSeam.load(); }

void SetRPCWalletSeam(const RPCWalletSeam* seam) { walletSeam.store(seam); }

std::unique_lock<CCriticalSection> LockWalletOf(const RPCWalletSeam* seam)
{
    // An empty unique_lock owns no mutex, so callers can keep the result in either case.
    if (seam == nullptr) return {};
    return std::unique_lock<CCriticalSection>(seam->WalletLock());
}

void CheckWalletUnlocked()
{
    // Loaded once, so the null test and the call use the same pointer.
    const RPCWalletSeam* seam = GetRPCWalletSeam();
    if (seam != nullptr && seam->IsLocked()) {
        throw JSONRPCError(RPC_WALLET_UNLOCK_NEEDED, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    }
}

std::string PassphraseHelpNote()
{
    const RPCWalletSeam* seam = GetRPCWalletSeam();
    if (seam != nullptr && seam->IsCrypted()) return "\nRequires wallet passphrase to be set with walletpassphrase call.";
    return "";
}
