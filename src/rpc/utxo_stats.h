// Statistics of the unspent-output set: counts, total value and a hash over every unspent
// output, walked from the coins database in key order.
//
// The hashed stream: the best block hash (32 bytes); then per transaction with unspent outputs,
// in key order, its hash (32 bytes), VARINT(height * 2 + coinbase flag) of its lowest output,
// per unspent output in ascending index order VARINT(index + 1), the output script (compact size
// and bytes) and VARINT(value), and VARINT(0). Nothing else: no counts, no trailer.
#ifndef ZORVANE_RPC_UTXO_STATS_H
#define ZORVANE_RPC_UTXO_STATS_H

#include "primitives/coins.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

struct CUtxoSetStats {
    int nHeight = 0;
    uint256 hashBlock;
    uint64_t nTransactions = 0;
    uint64_t nTransactionOutputs = 0;
    uint256 hashSerialized;
    uint64_t nDiskSize = 0;
    CAmount nTotalAmount = 0;
};

// One transaction's unspent outputs by index, ascending, each index once.
using UtxoOutputs = std::vector<std::pair<uint32_t, Coin>>;

// Writes one transaction's part of the stream for its outputs (never empty: asserted) into s (a
// hash writer, or anything with its write and serialization type) and adds them to the counts
// and the total.
template <typename Stream>
void AddCoinsToStats(CUtxoSetStats& stats, Stream& s, const uint256& hash, const UtxoOutputs& outputs)
{
    assert(!outputs.empty());
    s << hash;
    const Coin& first = outputs.front().second;
    WriteVarInt(s, static_cast<uint32_t>(first.nHeight) * 2 + static_cast<uint32_t>(first.fCoinBase));
    stats.nTransactions++;
    for (const auto& output : outputs) {
        WriteVarInt(s, uint64_t{output.first} + 1);
        s << output.second.out.scriptPubKey;
        WriteVarInt(s, output.second.out.nValue);
        stats.nTransactionOutputs++;
        stats.nTotalAmount += output.second.out.nValue;
    }
    WriteVarInt(s, 0u);
}

// Fills stats (reset first) from a cursor over view at its best block, whose height comes from
// the block index (cs_main is taken for that lookup only). False, with an "ERROR: " log line,
// when a record does not read or the best block is not in the index. Passes a thread
// interruption point at every record (boost::thread_interrupted escapes). The view's cursor
// decides what it reads; the database view reads what was written when the cursor was opened.
bool GetUTXOStats(const CCoinsView* view, CUtxoSetStats& stats);

#endif // ZORVANE_RPC_UTXO_STATS_H
