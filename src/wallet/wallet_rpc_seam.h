// The wallet as the RPC commands beneath the wallet see it: its key store, lock state, the lines
// "getinfo" shows of it and what it knows of an address.
#ifndef ZORVANE_WALLET_WALLET_RPC_SEAM_H
#define ZORVANE_WALLET_WALLET_RPC_SEAM_H

#include "rpc/wallet_seam.h"

class CWallet;

class CWalletRPCSeam : public RPCWalletSeam
{
public:
    // wallet must outlive the seam and every call that reads it.
    explicit CWalletRPCSeam(CWallet& walletIn) : wallet(walletIn) {}

    const CKeyStore& KeyStore() const override;
    CCriticalSection& WalletLock() const override;
    bool IsCrypted() const override;
    bool IsLocked() const override;
    std::optional<RPCWalletSummary> Summary() const override;
    RPCAddressDescription DescribeAddress(const CTxDestination& dest) const override;

private:
    CWallet& wallet;
};

#endif // ZORVANE_WALLET_WALLET_RPC_SEAM_H
