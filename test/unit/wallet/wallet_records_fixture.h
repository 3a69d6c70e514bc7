// One value of every record type of the wallet file, made from fixed bytes, for the record tests.
#ifndef ZORVANE_TEST_UNIT_WALLET_WALLET_RECORDS_FIXTURE_H
#define ZORVANE_TEST_UNIT_WALLET_WALLET_RECORDS_FIXTURE_H

#include "chain/db_test_util.h"
#include "key/hdchain.h"
#include "key/key.h"
#include "primitives/opcodes.h"
#include "primitives/transaction.h"
#include "wallet/account.h"
#include "wallet/accounting_entry.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/wallet_tx.h"

#include <string>
#include <vector>

namespace wallettest {

// A key from the 32 secret bytes fill, fill, ... (compressed).
inline CKey FixedKey(unsigned char fill)
{
    const std::vector<unsigned char> secret(32, fill);
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    return key;
}

inline CTransaction FixedTransaction()
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(dbtest::Filled(0x11), 2));
    mtx.vout.emplace_back(5000, CScript() << OP_TRUE);
    return CTransaction(mtx);
}

// A chain with a seed, a mnemonic and passphrase as given, and two accounts.
inline CHDChain FixedChain(bool fCrypted)
{
    CHDChain chain;
    chain.SetSeed(SecureVector(32, 0x5e), true);
    chain.SetMnemonic(SecureVector{'w', 'o', 'r', 'd', 's'}, SecureVector{'p', 'w'}, false);
    chain.AddAccount();
    chain.SetAccount(1, CHDAccount{7, 3});
    chain.SetCrypted(fCrypted);
    return chain;
}

inline CHDPubKey FixedHDPubKey(const CHDChain& chain)
{
    CExtKey extKey;
    chain.DeriveChildExtKey(0, true, 4, extKey);
    CHDPubKey hdPubKey;
    hdPubKey.extPubKey = extKey.Neuter();
    hdPubKey.hdchainID = chain.GetID();
    hdPubKey.nAccountIndex = 0;
    hdPubKey.nChangeIndex = 1;
    return hdPubKey;
}

inline CMasterKey FixedMasterKey()
{
    CMasterKey masterKey;
    masterKey.vchCryptedKey.assign(48, 0x11);
    masterKey.vchSalt.assign(8, 0x22);
    return masterKey;
}

inline CAccountingEntry FixedEntry()
{
    CAccountingEntry entry;
    entry.strAccount = "acct";
    entry.nCreditDebit = -100;
    entry.nTime = 1500000000;
    entry.strOtherAccount = "other";
    entry.strComment = "abc";
    entry.nOrderPos = 7;
    return entry;
}

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_WALLET_RECORDS_FIXTURE_H
