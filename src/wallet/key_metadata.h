// What the wallet knows of a key besides the key ("keymeta" record): when it was made.
#ifndef ZORVANE_WALLET_KEY_METADATA_H
#define ZORVANE_WALLET_KEY_METADATA_H

#include "serialize/serialize.h"

#include <cstdint>

class CKeyMetadata
{
public:
    static constexpr int32_t CURRENT_VERSION = 1;

    int32_t nVersion = CURRENT_VERSION;
    int64_t nCreateTime = 0; // seconds since the epoch; 0: unknown

    CKeyMetadata() = default;
    explicit CKeyMetadata(int64_t nCreateTimeIn) : nCreateTime(nCreateTimeIn) {}

    // The record's own version (not the stream's), then the time.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, nCreateTime);
    }

    void SetNull()
    {
        nVersion = CURRENT_VERSION;
        nCreateTime = 0;
    }
};

#endif // ZORVANE_WALLET_KEY_METADATA_H
