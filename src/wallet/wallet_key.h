// The legacy key record ("wkey"): a private key with times and a comment. Files of older programs
// hold it; this program reads it and never writes one.
#ifndef ZORVANE_WALLET_WALLET_KEY_H
#define ZORVANE_WALLET_WALLET_KEY_H

#include "key/key.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <string>

// The longest comment a "wkey" record may carry.
inline constexpr size_t MAX_WALLET_KEY_COMMENT = 65536;

class CWalletKey
{
public:
    CPrivKey vchPrivKey;
    int64_t nTimeCreated = 0;
    int64_t nTimeExpires = 0;
    std::string strComment;

    // Stream version, private key, both times, comment (a longer one than the limit fails the
    // read with "String length limit exceeded").
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        if (!(nType & SER_GETHASH)) READWRITE(nVersion);
        READWRITE(vchPrivKey, nTimeCreated, nTimeExpires, LIMITED_STRING(strComment, MAX_WALLET_KEY_COMMENT));
    }
};

#endif // ZORVANE_WALLET_WALLET_KEY_H
