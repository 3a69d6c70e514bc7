// The wallet as the RPC commands beneath it see it. None is installed while the node runs without
// a wallet (no wallet library yet, or "-disablewallet"); every reader then answers as a node
// without one. The wallet installs its seam at start-up, before StartRPC, and takes it away only
// after StopRPC; the seam must outlive every call that reads it.
//
// Read now: the key store, where "createmultisig" finds the public keys of addresses,
// "validateaddress" the public key or redeem script it shows and "signrawtransaction" its keys;
// the wallet's lock and its lock state, which "signrawtransaction" checks before it signs with
// the wallet's keys; what "getinfo" shows of the wallet (Summary) and what "validateaddress" shows
// of an address it knows (DescribeAddress). A seam that only lends a key store answers those two
// as a node without a wallet does.
#ifndef ZORVANE_RPC_WALLET_SEAM_H
#define ZORVANE_RPC_WALLET_SEAM_H

#include "script/standard.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CKeyStore;

// The wallet's lines of "getinfo".
struct RPCWalletSummary {
    int nWalletVersion = 0;         // the file's feature version
    CAmount nBalance = 0;           // the trusted, mature, unspent balance
    std::optional<CAmount> nAnonymizedBalance; // the mixed balance; none in lite mode
    int64_t nKeyPoolOldest = 0;     // creation time of the oldest pooled key
    unsigned int nKeyPoolSize = 0;  // external and internal pools together
    CAmount nPayTxFeePerKB = 0;     // the wallet's own fee rate, per 1000 bytes
};

// What the wallet knows of one address.
struct RPCAddressDescription {
    bool fMine = false;                  // it can spend coins sent there
    bool fWatchOnly = false;             // it watches the address
    std::optional<std::string> account;  // the address book's label, when the book holds it
    std::optional<std::string> hdKeyPath; // "m/44'/..." for a key derived from the current HD chain
    uint256 hdChainId;                   // that chain's id, when hdKeyPath is set
};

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

    // Callers hold cs_main, then WalletLock(). No summary: "getinfo" shows no wallet lines.
    virtual std::optional<RPCWalletSummary> Summary() const { return std::nullopt; }
    // Callers hold cs_main, then WalletLock(). Default: nothing known of the address.
    virtual RPCAddressDescription DescribeAddress(const CTxDestination& dest) const
    {
        (void)dest;
        return {};
    }
};

// Null for no wallet. Any thread.
const RPCWalletSeam* GetRPCWalletSeam();
// Installs seam (null removes it). Start-up and shutdown only, while no RPC call runs.
void SetRPCWalletSeam(const RPCWalletSeam* seam);

// The seam's wallet lock, held until the result goes; nothing held when seam is null. Callers hold
// cs_main first.
std::unique_lock<CCriticalSection> LockWalletOf(const RPCWalletSeam* seam);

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
