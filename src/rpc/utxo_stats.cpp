#include "rpc/utxo_stats.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/log.h"

#include <boost/thread/thread.hpp>

#include <cassert>
#include <memory>

void AddCoinsToStats(CUtxoSetStats& stats, CHashWriter& ss, const uint256& hash, const std::map<uint32_t, Coin>& outputs)
{
    assert(!outputs.empty());
    ss << hash;
    const Coin& first = outputs.begin()->second;
    WriteVarInt(ss, static_cast<uint32_t>(first.nHeight) * 2 + static_cast<uint32_t>(first.fCoinBase));
    stats.nTransactions++;
    for (const auto& output : outputs) {
        WriteVarInt(ss, uint64_t{output.first} + 1);
        ss << output.second.out.scriptPubKey;
        WriteVarInt(ss, output.second.out.nValue);
        stats.nTransactionOutputs++;
        stats.nTotalAmount += output.second.out.nValue;
    }
    WriteVarInt(ss, 0u);
}

bool GetUTXOStats(const CCoinsView* view, CUtxoSetStats& stats)
{
    stats = CUtxoSetStats();
    std::unique_ptr<CCoinsViewCursor> pcursor(view->Cursor());
    if (!pcursor) return error("%s: the coins view has no cursor", "GetUTXOStats");
    stats.hashBlock = pcursor->GetBestBlock();
    {
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, stats.hashBlock);
        if (pindex == nullptr) {
            return error("%s: best block %s is not in the block index", "GetUTXOStats", stats.hashBlock.ToString());
        }
        stats.nHeight = pindex->nHeight;
    }

    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << stats.hashBlock;
    uint256 prevkey;
    std::map<uint32_t, Coin> outputs;
    for (; pcursor->Valid(); pcursor->Next()) {
        boost::this_thread::interruption_point();
        COutPoint key;
        Coin coin;
        if (!pcursor->GetKey(key) || !pcursor->GetValue(coin)) return error("%s: unable to read value", "GetUTXOStats");
        if (!outputs.empty() && key.hash != prevkey) {
            AddCoinsToStats(stats, ss, prevkey, outputs);
            outputs.clear();
        }
        prevkey = key.hash;
        outputs[key.n] = std::move(coin);
    }
    if (!outputs.empty()) AddCoinsToStats(stats, ss, prevkey, outputs);
    stats.hashSerialized = ss.GetHash();
    stats.nDiskSize = view->EstimateSize();
    return true;
}
