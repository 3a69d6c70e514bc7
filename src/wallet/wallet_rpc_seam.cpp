/*
 * Answers the RPC layer's questions about one wallet by forwarding to the CWallet it refers to,
 * and keeps no state of its own. Summary and DescribeAddress copy what they read into plain
 * structs. Neither takes a lock itself; WalletLock hands out the wallet's own cs_wallet.
 */
#include "wallet/wallet_rpc_seam.h"

#include "key/hdchain.h"
#include "util/process_settings.h"
#include "wallet/address_book_entry.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

const CKeyStore& CWalletRPCSeam::KeyStore() const { return wallet; }

CCriticalSection& CWalletRPCSeam::WalletLock() const { return wallet.cs_wallet; }

bool CWalletRPCSeam::IsCrypted() const { return wallet.IsCrypted(); }

bool CWalletRPCSeam::IsLocked() const { return wallet.IsLocked(); }

std::optional<RPCWalletSummary> CWalletRPCSeam::Summary() const
{
    RPCWalletSummary summary;
    summary.nWalletVersion = wallet.GetVersion();
    summary.nBalance = wallet.GetBalance();
    // In lite mode the balance is not computed and the field keeps its initial value.
    if (!fLiteMode) summary.nAnonymizedBalance = wallet.GetAnonymizedBalance();
    summary.nKeyPoolOldest = wallet.GetOldestKeyPoolTime();
    summary.nKeyPoolSize =
        static_cast<unsigned int>(wallet.KeypoolCountInternalKeys() + wallet.KeypoolCountExternalKeys());
    summary.nPayTxFeePerKB = payTxFee.GetFeePerK();
    return summary;
}

RPCAddressDescription CWalletRPCSeam::DescribeAddress(const CTxDestination& dest) const
{
    RPCAddressDescription description;
    const isminetype mine = IsMineDestination(wallet, dest);
    description.fMine = (mine & OWN_SPENDABLE) != 0;
    description.fWatchOnly = (mine & OWN_WATCH) != 0;

    // find, not operator[]: the const of this method does not extend to the referenced wallet, so
    // operator[] would add an empty entry for an unknown address.
    const auto entry = wallet.mapAddressBook.find(dest);
    if (entry != wallet.mapAddressBook.end()) description.account = entry->second.strLabel;

    const CKeyID* keyID = std::get_if<CKeyID>(&dest);
    // Only a key hash can have an HD path; other destinations end here.
    if (keyID == nullptr) return description;
    const auto derived = wallet.mapDerivedPubKeys.find(*keyID);
    CHDChain hdChainCurrent;
    // Path and chain id are set together or not at all.
    if (derived != wallet.mapDerivedPubKeys.end() && wallet.GetHDChain(hdChainCurrent)) {
        description.hdKeyPath = derived->second.GetKeyPath();
        description.hdChainId = hdChainCurrent.GetID();
    }
    return description;
}
