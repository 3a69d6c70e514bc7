#include "rpc/wallet_seam.h"

#include <atomic>

namespace {
std::atomic<const RPCWalletSeam*> walletSeam{nullptr};
} // namespace

const RPCWalletSeam* GetRPCWalletSeam() { return walletSeam.load(); }

void SetRPCWalletSeam(const RPCWalletSeam* seam) { walletSeam.store(seam); }
