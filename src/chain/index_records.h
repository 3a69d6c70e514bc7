// The records of the optional explorer indexes in the block-tree database: the address index
// ('a'), the address unspent index ('u'), the timestamp index ('s') and the spent index ('p'),
// with the shorter keys that range scans seek to. Heights and times inside keys are big-endian so
// that the keys of one address or of one period sort by them; layouts in
// doc/database_records.md.
#ifndef ZORVANE_CHAIN_INDEX_RECORDS_H
#define ZORVANE_CHAIN_INDEX_RECORDS_H

#include "compat/endian.h"
#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstdint>

namespace index_records_detail {
template <typename Stream>
void WriteBE32(Stream& s, uint32_t v)
{
    unsigned char buf[4];
    ::WriteBE32(buf, v);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream>
uint32_t ReadBE32(Stream& s)
{
    unsigned char buf[4];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ::ReadBE32(buf);
}
} // namespace index_records_detail

// Address types of the address indexes (none: a script of neither kind, in the spent index).
inline constexpr unsigned int ADDRESS_TYPE_NONE = 0;
inline constexpr unsigned int ADDRESS_TYPE_KEY_HASH = 1;
inline constexpr unsigned int ADDRESS_TYPE_SCRIPT_HASH = 2;

// One input or output touching an address: type (1 byte), hash (20), height (big-endian),
// position of the transaction in its block (big-endian), transaction hash (32), input or output
// index (little-endian), spending flag (1 byte). 66 bytes. The value is the amount, negated for
// an input.
struct CAddressIndexKey {
    unsigned int type = 0;
    uint160 hashBytes;
    int blockHeight = 0;
    unsigned int txindex = 0;
    uint256 txhash;
    unsigned int index = 0;
    bool spending = false;

    CAddressIndexKey() = default;
    CAddressIndexKey(unsigned int addressType, const uint160& addressHash, int height, unsigned int blockindex,
                     const uint256& txid, unsigned int indexValue, bool isSpending)
        : type(addressType), hashBytes(addressHash), blockHeight(height), txindex(blockindex), txhash(txid),
          index(indexValue), spending(isSpending)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ser_writedata8(s, static_cast<uint8_t>(type));
        ::Serialize(s, hashBytes);
        index_records_detail::WriteBE32(s, static_cast<uint32_t>(blockHeight));
        index_records_detail::WriteBE32(s, txindex);
        ::Serialize(s, txhash);
        ser_writedata32(s, index);
        ser_writedata8(s, spending ? 1 : 0);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = ser_readdata8(s);
        ::Unserialize(s, hashBytes);
        blockHeight = static_cast<int>(index_records_detail::ReadBE32(s));
        txindex = index_records_detail::ReadBE32(s);
        ::Unserialize(s, txhash);
        index = ser_readdata32(s);
        spending = ser_readdata8(s) != 0;
    }
};

// Seek key of an address's records: type and hash (21 bytes after the prefix).
struct CAddressIndexIteratorKey {
    unsigned int type = 0;
    uint160 hashBytes;

    CAddressIndexIteratorKey() = default;
    CAddressIndexIteratorKey(unsigned int addressType, const uint160& addressHash)
        : type(addressType), hashBytes(addressHash)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ser_writedata8(s, static_cast<uint8_t>(type));
        ::Serialize(s, hashBytes);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = ser_readdata8(s);
        ::Unserialize(s, hashBytes);
    }
};

// Seek key of an address's records from a height on: type, hash, height (big-endian).
struct CAddressIndexIteratorHeightKey {
    unsigned int type = 0;
    uint160 hashBytes;
    int blockHeight = 0;

    CAddressIndexIteratorHeightKey() = default;
    CAddressIndexIteratorHeightKey(unsigned int addressType, const uint160& addressHash, int height)
        : type(addressType), hashBytes(addressHash), blockHeight(height)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ser_writedata8(s, static_cast<uint8_t>(type));
        ::Serialize(s, hashBytes);
        index_records_detail::WriteBE32(s, static_cast<uint32_t>(blockHeight));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = ser_readdata8(s);
        ::Unserialize(s, hashBytes);
        blockHeight = static_cast<int>(index_records_detail::ReadBE32(s));
    }
};

// An unspent output of an address: type (1 byte), hash (20), transaction hash (32), output
// index (little-endian). 57 bytes.
struct CAddressUnspentKey {
    unsigned int type = 0;
    uint160 hashBytes;
    uint256 txhash;
    unsigned int index = 0;

    CAddressUnspentKey() = default;
    CAddressUnspentKey(unsigned int addressType, const uint160& addressHash, const uint256& txid, unsigned int indexValue)
        : type(addressType), hashBytes(addressHash), txhash(txid), index(indexValue)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ser_writedata8(s, static_cast<uint8_t>(type));
        ::Serialize(s, hashBytes);
        ::Serialize(s, txhash);
        ser_writedata32(s, index);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = ser_readdata8(s);
        ::Unserialize(s, hashBytes);
        ::Unserialize(s, txhash);
        index = ser_readdata32(s);
    }
};

// The unspent output itself: amount (int64), output script (compact size and bytes), height
// (int32). Null (amount -1) means "erase the record".
struct CAddressUnspentValue {
    CAmount satoshis = -1;
    CScript script;
    int blockHeight = 0;

    CAddressUnspentValue() = default;
    CAddressUnspentValue(CAmount sats, const CScript& scriptPubKey, int height)
        : satoshis(sats), script(scriptPubKey), blockHeight(height)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(satoshis);
        READWRITE(script);
        READWRITE(blockHeight);
    }

    void SetNull()
    {
        satoshis = -1;
        script.clear();
        blockHeight = 0;
    }
    bool IsNull() const { return satoshis == -1; }
};

// A block by its time: time (big-endian uint32) and block hash (32). 36 bytes; the value is an
// int32 0.
struct CTimestampIndexKey {
    unsigned int timestamp = 0;
    uint256 blockHash;

    CTimestampIndexKey() = default;
    CTimestampIndexKey(unsigned int time, const uint256& hash) : timestamp(time), blockHash(hash) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        index_records_detail::WriteBE32(s, timestamp);
        ::Serialize(s, blockHash);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        timestamp = index_records_detail::ReadBE32(s);
        ::Unserialize(s, blockHash);
    }
};

// Seek key of the timestamp index: the time alone (big-endian).
struct CTimestampIndexIteratorKey {
    unsigned int timestamp = 0;

    CTimestampIndexIteratorKey() = default;
    explicit CTimestampIndexIteratorKey(unsigned int time) : timestamp(time) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        index_records_detail::WriteBE32(s, timestamp);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        timestamp = index_records_detail::ReadBE32(s);
    }
};

// A spent output: its transaction hash (32) and output index (little-endian). 36 bytes.
struct CSpentIndexKey {
    uint256 txid;
    unsigned int outputIndex = 0;

    CSpentIndexKey() = default;
    CSpentIndexKey(const uint256& t, unsigned int i) : txid(t), outputIndex(i) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(txid);
        READWRITE(outputIndex);
    }
};

// Who spent it: spending transaction hash (32), input index (uint32), height (int32), amount
// (int64), address type (int32), address hash (20). 72 bytes. Null (zero spending hash) means
// "erase the record".
struct CSpentIndexValue {
    uint256 txid;
    unsigned int inputIndex = 0;
    int blockHeight = 0;
    CAmount satoshis = 0;
    int addressType = 0;
    uint160 addressHash;

    CSpentIndexValue() = default;
    CSpentIndexValue(const uint256& t, unsigned int i, int h, CAmount s, int type, const uint160& a)
        : txid(t), inputIndex(i), blockHeight(h), satoshis(s), addressType(type), addressHash(a)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(txid);
        READWRITE(inputIndex);
        READWRITE(blockHeight);
        READWRITE(satoshis);
        READWRITE(addressType);
        READWRITE(addressHash);
    }

    void SetNull() { *this = CSpentIndexValue(); }
    bool IsNull() const { return txid.IsNull(); }
};

#endif // ZORVANE_CHAIN_INDEX_RECORDS_H
