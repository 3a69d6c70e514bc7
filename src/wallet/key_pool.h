// A key-pool entry ("pool" record): a public key made in advance, with its creation time and the
// chain it belongs to.
#ifndef ZORVANE_WALLET_KEY_POOL_H
#define ZORVANE_WALLET_KEY_POOL_H

#include "key/pubkey.h"
#include "serialize/serialize.h"
#include "util/time.h"

#include <cstdint>

class CKeyPool
{
public:
    int64_t nTime;
    CPubKey vchPubKey;
    bool fInternal; // a key of the internal (change) chain

    // An invalid key, made now, external.
    CKeyPool() : nTime(GetTime()), fInternal(false) {}
    CKeyPool(const CPubKey& vchPubKeyIn, bool fInternalIn)
        : nTime(GetTime()), vchPubKey(vchPubKeyIn), fInternal(fInternalIn)
    {
    }

    // Stream version, time, key, internal flag. A value that ends after the key is external.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!(s.GetType() & SER_GETHASH)) ::Serialize(s, static_cast<int32_t>(s.GetVersion()));
        ::Serialize(s, nTime);
        ::Serialize(s, vchPubKey);
        ::Serialize(s, fInternal);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        int32_t nVersion = 0;
        if (!(s.GetType() & SER_GETHASH)) ::Unserialize(s, nVersion);
        ::Unserialize(s, nTime);
        ::Unserialize(s, vchPubKey);
        fInternal = false;
        if (!s.empty()) ::Unserialize(s, fInternal);
    }
};

#endif // ZORVANE_WALLET_KEY_POOL_H
