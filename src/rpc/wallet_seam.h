// The wallet as the RPC commands beneath it see it. None is installed while the node runs without
// a wallet (no wallet library yet, or "-disablewallet"); every reader then answers as a node
// without one. The wallet installs its seam at start-up, before StartRPC, and takes it away only
// after StopRPC; the seam must outlive every call that reads it.
//
// Read now: the key store, where "createmultisig" finds the public keys of addresses and
// "validateaddress" the public key or redeem script it shows. What else those commands and
// "getinfo" report of a wallet (ownership, balances, key pool, lock state, address book, HD key
// paths) is not part of the seam yet.
#ifndef ZORVANE_RPC_WALLET_SEAM_H
#define ZORVANE_RPC_WALLET_SEAM_H

class CKeyStore;

class RPCWalletSeam
{
public:
    virtual ~RPCWalletSeam() = default;
    // The wallet's keys and scripts; the store's own lock guards them.
    virtual const CKeyStore& KeyStore() const = 0;
};

// Null for no wallet. Any thread.
const RPCWalletSeam* GetRPCWalletSeam();
// Installs seam (null removes it). Start-up and shutdown only, while no RPC call runs.
void SetRPCWalletSeam(const RPCWalletSeam* seam);

#endif // ZORVANE_RPC_WALLET_SEAM_H
