// The receiving and change keys that the wallet's commands hand out: topping up the pool first,
// the key-pool error, and an account's current receiving address ("acc" record).
#ifndef ZORVANE_WALLET_RPC_ACCOUNT_ADDRESS_H
#define ZORVANE_WALLET_RPC_ACCOUNT_ADDRESS_H

#include "key/pubkey.h"
#include "textforms/base58_address.h"

#include <string>

class CWallet;

// Fills the key pools to the default size unless the wallet is encrypted and holds no master key
// (an unlock for mixing only counts as unlocked). Takes cs_wallet; throws what TopUpKeyPool throws.
void TopUpKeyPoolIfUnlocked(CWallet& wallet);

// Throws -12 "Error: Keypool ran out, please call keypoolrefill first".
[[noreturn]] void ThrowKeyPoolRanOut();

// A receiving key taken from the pool for good (a fresh one when the pool is empty and the wallet
// unlocked). Throws the key-pool error when there is none, -4 "Error: The wallet's changes could
// not be written to the disk" when the key's records could not be put on the disk. Takes
// cs_wallet.
CPubKey TakeReceivingKey(CWallet& wallet);

// The account's current receiving address. A fresh key, labelled with the account (purpose
// "receive") and stored as the account's "acc" record, replaces the current one when the account
// has none, when fForceNew is set, or when any output of a wallet transaction pays the current
// key's key-hash script. Throws the key-pool error (nothing written then). Requires cs_main and
// wallet.cs_wallet.
CFerroxAddress CurrentAccountAddress(CWallet& wallet, const std::string& strAccount, bool fForceNew);

// The same without looking at payments: a fresh key only when the account has no valid key or
// fForceNew is set. Takes cs_main, then cs_wallet, before it opens the wallet file, as both
// functions do. For the masternode set-up's "Masternode payment" account.
CFerroxAddress GetOrCreateAccountAddress(CWallet& wallet, const std::string& strAccount, bool fForceNew);

#endif // ZORVANE_WALLET_RPC_ACCOUNT_ADDRESS_H
