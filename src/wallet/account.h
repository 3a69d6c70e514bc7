// An account of the address book ("acc" record): its current receiving key.
#ifndef ZORVANE_WALLET_ACCOUNT_H
#define ZORVANE_WALLET_ACCOUNT_H

#include "key/pubkey.h"
#include "serialize/serialize.h"

class CAccount
{
public:
    CPubKey vchPubKey; // invalid until the account gets a key

    CAccount() = default;

    void SetNull() { vchPubKey = CPubKey(); }

    // Stream version, then the key.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        if (!(nType & SER_GETHASH)) READWRITE(nVersion);
        READWRITE(vchPubKey);
    }
};

#endif // ZORVANE_WALLET_ACCOUNT_H
