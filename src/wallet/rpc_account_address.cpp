#include "wallet/rpc_account_address.h"

#include "chain/chainstate_globals.h"
#include "rpc/protocol.h"
#include "script/standard.h"
#include "wallet/account.h"
#include "wallet/db_env.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <univalue.h>

void TopUpKeyPoolIfUnlocked(CWallet& wallet)
{
    LOCK(wallet.cs_wallet);
    if (!wallet.IsLocked(true)) wallet.TopUpKeyPool();
}

void ThrowKeyPoolRanOut()
{
    throw JSONRPCError(RPC_WALLET_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
}

CPubKey TakeReceivingKey(CWallet& wallet)
{
    const CDBWriteFailureWatch watch;
    CPubKey pubkey;
    if (!wallet.GetKeyFromPool(pubkey, false)) {
        // A key whose records could not be put on the disk is no empty pool.
        if (watch.Met()) ThrowWalletWriteFailure();
        ThrowKeyPoolRanOut();
    }
    return pubkey;
}

namespace {

bool IsKeyPaid(const CWallet& wallet, const CPubKey& pubkey)
{
    const CScript scriptPubKey = GetScriptForDestination(pubkey.GetID());
    for (const auto& item : wallet.mapWallet) {
        for (const CTxOut& txout : item.second.vout) {
            if (txout.scriptPubKey == scriptPubKey) return true;
        }
    }
    return false;
}

// The account's address; with fCheckPaid a paid current key counts as used up. The locks come
// before the handle: an encryption holds cs_wallet while it waits for every handle to close.
CFerroxAddress AccountAddress(CWallet& wallet, const std::string& strAccount, bool fForceNew, bool fCheckPaid)
{
    LOCK2(cs_main, wallet.cs_wallet);
    CWalletDB walletdb(wallet.strFileName);
    CAccount account;
    if (!walletdb.ReadAccount(strAccount, account)) account.SetNull();

    const bool fValid = account.vchPubKey.IsValid();
    if (!fValid || fForceNew || (fCheckPaid && IsKeyPaid(wallet, account.vchPubKey))) {
        account.vchPubKey = TakeReceivingKey(wallet);
        if (!wallet.SetAddressBookEntry(account.vchPubKey.GetID(), strAccount, "receive") ||
            !walletdb.WriteAccount(strAccount, account)) {
            ThrowWalletWriteFailure();
        }
    }
    return CFerroxAddress(account.vchPubKey.GetID());
}

} // namespace

CFerroxAddress CurrentAccountAddress(CWallet& wallet, const std::string& strAccount, bool fForceNew)
{
    return AccountAddress(wallet, strAccount, fForceNew, true);
}

CFerroxAddress GetOrCreateAccountAddress(CWallet& wallet, const std::string& strAccount, bool fForceNew)
{
    return AccountAddress(wallet, strAccount, fForceNew, false);
}
