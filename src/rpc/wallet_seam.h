// The wallet as the RPC commands beneath it see it. None is installed while the node runs without
// a wallet (no wallet library yet, or "-disablewallet"); every reader then answers as a node
// without one. The wallet installs its seam at start-up, before StartRPC, and takes it away only
// after StopRPC; the seam must outlive every call that reads it.
//
// Read now: the key store, where "createmultisig" finds the public keys of addresses,
// "validateaddress" the public key or redeem script it shows and "signrawtransaction" its keys;
// the wallet's lock and its lock state, which "signrawtransaction" checks before it signs with
// the wallet's keys. What else those commands and "getinfo" report of a wallet (ownership,
// balances, key pool, address book, HD key paths) is not part of the seam yet.
#ifndef ZORVANE_RPC_WALLET_SEAM_H
#define ZORVANE_RPC_WALLET_SEAM_H

#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <string>

class CKeyStore;

class RPCWalletSeam
{
public:
    virtual ~RPCWalletSeam() = default;
    // The wallet's keys and scripts; the store's own lock guards them.
    virtual const CKeyStore& KeyStore() const = 0;
    // The wallet's own lock (cs_wallet); taken after cs_main.
    virtual CCriticalSection& WalletLock() const = 0;
    // Whether the wallet is encrypted.
    virtual bool IsCrypted() const = 0;
    // Whether its private keys are out of reach for signing: encrypted and locked, or unlocked for
    // mixing only. Always false for an unencrypted wallet.
    virtual bool IsLocked() const = 0;
};

// Null for no wallet. Any thread.
const RPCWalletSeam* GetRPCWalletSeam();
// Installs seam (null removes it). Start-up and shutdown only, while no RPC call runs.
void SetRPCWalletSeam(const RPCWalletSeam* seam);

// Throws -13 "Error: Please enter the wallet passphrase with walletpassphrase first." when a
// wallet is installed and locked (IsLocked); nothing otherwise, also without a wallet.
void CheckWalletUnlocked();
// "\nRequires wallet passphrase to be set with walletpassphrase call." when a wallet is installed
// and encrypted; "" otherwise. For the help texts of commands that use the wallet's keys.
std::string PassphraseHelpNote();

// The end of walletpassphrase's timed unlock, seconds since 1970; 0 at start, while the wallet is
// locked, or when it was unlocked another way. Written only under cs_nWalletUnlockTime (which also
// brackets the wallet's lock call of walletlock and of the re-lock timer); read without it.
// Lock order: cs_main, cs_wallet, cs_nWalletUnlockTime, then the key store's lock.
extern std::atomic<int64_t> nWalletUnlockTime;
extern CCriticalSection cs_nWalletUnlockTime;

#endif // ZORVANE_RPC_WALLET_SEAM_H
