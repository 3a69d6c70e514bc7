// The wallet's master key encrypted under a passphrase ("mkey" record), with the parameters that
// turn the passphrase into the key that decrypts it.
#ifndef ZORVANE_WALLET_MASTER_KEY_H
#define ZORVANE_WALLET_MASTER_KEY_H

#include "serialize/serialize.h"

#include <cstdint>
#include <vector>

class CMasterKey
{
public:
    std::vector<unsigned char> vchCryptedKey;
    std::vector<unsigned char> vchSalt;
    // 0: EVP_BytesToKey over SHA-512, nDeriveIterations rounds.
    uint32_t nDerivationMethod = 0;
    uint32_t nDeriveIterations = 25000;
    // Room for the parameters of other methods; empty for method 0.
    std::vector<unsigned char> vchOtherDerivationParameters;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vchCryptedKey, vchSalt, nDerivationMethod, nDeriveIterations, vchOtherDerivationParameters);
    }
};

#endif // ZORVANE_WALLET_MASTER_KEY_H
