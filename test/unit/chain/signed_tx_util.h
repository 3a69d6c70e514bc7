// Signed pay-to-key-hash spends for the script-check tests. Needs the signing context (the
// binary's EccEnvironment).
#ifndef ZORVANE_TEST_UNIT_CHAIN_SIGNED_TX_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_SIGNED_TX_UTIL_H

#include "key/key.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"

#include <vector>

namespace chaintest {

// The key whose secret is 31 zero bytes and then n (n > 0), in a store of its own.
class TestSigner
{
public:
    explicit TestSigner(unsigned char n)
    {
        std::vector<unsigned char> secret(32, 0);
        secret[31] = n;
        key.Set(secret.begin(), secret.end(), true);
        keystore.AddKey(key);
        scriptPubKey = GetScriptForDestination(key.GetPubKey().GetID());
    }

    // Signs every input of tx, each spending this key's pay-to-key-hash script.
    void SignAll(CMutableTransaction& tx) const
    {
        for (unsigned int i = 0; i < tx.vin.size(); i++) SignSignature(keystore, scriptPubKey, tx, i);
    }

    CKey key;
    CBasicKeyStore keystore;
    CScript scriptPubKey;
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_SIGNED_TX_UTIL_H
