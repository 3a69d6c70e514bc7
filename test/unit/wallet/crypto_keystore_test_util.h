// Ground of the encrypting key store tests: a store whose protected operations are open to the
// test, fixed master keys, and the fatal-error path watched (its message box, the shutdown request
// and the status warning are reset afterwards).
#ifndef ZORVANE_TEST_UNIT_WALLET_CRYPTO_KEYSTORE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_WALLET_CRYPTO_KEYSTORE_TEST_UTIL_H

#include "key/key.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "wallet/crypto_keystore.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace wallettest {

class TestCryptoKeyStore : public CCryptoKeyStore
{
public:
    using CCryptoKeyStore::DecryptHDChain;
    using CCryptoKeyStore::EncryptHDChain;
    using CCryptoKeyStore::EncryptKeys;
    using CCryptoKeyStore::SetCrypted;
    using CCryptoKeyStore::SetCryptedHDChain;
    using CCryptoKeyStore::SetHDChain;
    using CCryptoKeyStore::Unlock;

    // The number of AddCryptedKey calls that succeed before they start failing (-1: never).
    int nCryptedKeysBeforeFailure = -1;

    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override
    {
        if (nCryptedKeysBeforeFailure == 0) return false;
        if (nCryptedKeysBeforeFailure > 0) --nCryptedKeysBeforeFailure;
        return CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret);
    }
};

inline SecureVector MasterKey(unsigned char fill) { return SecureVector(32, fill); }

// Orders keys by key id, the order in which the store walks them.
inline void SortByKeyId(std::vector<CKey>& keys)
{
    std::sort(keys.begin(), keys.end(),
              [](const CKey& a, const CKey& b) { return a.GetPubKey().GetID() < b.GetPubKey().GetID(); });
}

// Fresh compressed keys in key-id order.
inline std::vector<CKey> NewKeysInIdOrder(size_t n)
{
    std::vector<CKey> keys(n);
    for (CKey& key : keys) key.MakeNewKey(true);
    SortByKeyId(keys);
    return keys;
}

// Records what the fatal-error path shows and undoes its request to stop.
class FatalPathWatch
{
public:
    FatalPathWatch()
    {
        connection = uiInterface.ShowMessageBox.connect([this](const std::string& message, const std::string&,
                                                               uint32_t) {
            messages.push_back(message);
            return false;
        });
        fRequestShutdown = false;
    }
    ~FatalPathWatch()
    {
        connection.disconnect();
        fRequestShutdown = false;
        SetStatusWarning("");
    }
    FatalPathWatch(const FatalPathWatch&) = delete;
    FatalPathWatch& operator=(const FatalPathWatch&) = delete;

    std::vector<std::string> messages;

private:
    boost::signals2::connection connection;
};

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_CRYPTO_KEYSTORE_TEST_UTIL_H
