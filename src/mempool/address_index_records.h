// The records of the pool's address and spent indexes: who pays or spends a key hash or script
// hash in an unconfirmed transaction, and which pool transaction spends an output, so that the
// address queries and the spent-index lookup see unconfirmed activity too. The spent index keeps
// the block database's own records (chain/index_records.h), with block height -1.
#ifndef ZORVANE_MEMPOOL_ADDRESS_INDEX_RECORDS_H
#define ZORVANE_MEMPOOL_ADDRESS_INDEX_RECORDS_H

#include "chain/index_records.h"
#include "primitives/script.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstdint>
#include <tuple>

// The address an output script pays, as the indexes record it: a pay-to-script-hash script gives
// ADDRESS_TYPE_SCRIPT_HASH and its 20 hash bytes, a pay-to-public-key-hash script
// ADDRESS_TYPE_KEY_HASH and its hash; false (type and hash untouched) for any other script.
bool ExtractIndexAddress(const CScript& script, int& type, uint160& hash);

struct MempoolAddressKey {
    int type = 0;
    uint160 addressHash;
    uint256 txid;
    // The input index of a spend, the output index of a receipt.
    uint32_t index = 0;
    // 1 for a spend (input), 0 for a receipt (output).
    int spending = 0;

    MempoolAddressKey() = default;
    MempoolAddressKey(int typeIn, const uint160& hashIn, const uint256& txidIn, uint32_t indexIn, int spendingIn)
        : type(typeIn), addressHash(hashIn), txid(txidIn), index(indexIn), spending(spendingIn)
    {
    }
    // The first key of an address: where a scan of its records starts.
    MempoolAddressKey(int typeIn, const uint160& hashIn) : type(typeIn), addressHash(hashIn) {}

    friend bool operator==(const MempoolAddressKey& a, const MempoolAddressKey& b)
    {
        return std::tie(a.type, a.addressHash, a.txid, a.index, a.spending) ==
               std::tie(b.type, b.addressHash, b.txid, b.index, b.spending);
    }
};

// Field by field: type, hash, transaction, index, spending.
struct MempoolAddressKeyLess {
    bool operator()(const MempoolAddressKey& a, const MempoolAddressKey& b) const
    {
        return std::tie(a.type, a.addressHash, a.txid, a.index, a.spending) <
               std::tie(b.type, b.addressHash, b.txid, b.index, b.spending);
    }
};

struct MempoolAddressDelta {
    // The entry time of the pool transaction.
    int64_t time = 0;
    // Minus the spent coin's value for a spend, the output's value for a receipt.
    CAmount amount = 0;
    // For a spend, the spent output; zero and 0 for a receipt.
    uint256 prevTxid;
    uint32_t prevOut = 0;

    MempoolAddressDelta() = default;
    MempoolAddressDelta(int64_t timeIn, CAmount amountIn, const uint256& prevTxidIn = uint256(),
                        uint32_t prevOutIn = 0)
        : time(timeIn), amount(amountIn), prevTxid(prevTxidIn), prevOut(prevOutIn)
    {
    }
};

// The spent outpoint's transaction hash, then its output index.
struct SpentIndexKeyLess {
    bool operator()(const CSpentIndexKey& a, const CSpentIndexKey& b) const
    {
        return std::tie(a.txid, a.outputIndex) < std::tie(b.txid, b.outputIndex);
    }
};

#endif // ZORVANE_MEMPOOL_ADDRESS_INDEX_RECORDS_H
