#include "rpc/utxo_stats.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "primitives/hash_writer.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/log.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

namespace {

// A hash writer that gathers what it is given in a buffer of its own and hands it on in large
// pieces: the stream is mostly writes of a few bytes, each of which costs the hash a call.
class BufferedHashWriter
{
public:
    explicit BufferedHashWriter(CHashWriter& hashIn) : hash(hashIn) {}
    ~BufferedHashWriter() { Flush(); }
    BufferedHashWriter(const BufferedHashWriter&) = delete;
    BufferedHashWriter& operator=(const BufferedHashWriter&) = delete;

    int GetType() const { return hash.GetType(); }
    int GetVersion() const { return hash.GetVersion(); }
    void write(const char* pch, size_t size)
    {
        if (size > sizeof(buf) - used) {
            Flush();
            if (size > sizeof(buf)) {
                hash.write(pch, size);
                return;
            }
        }
        std::memcpy(buf + used, pch, size);
        used += size;
    }
    void Flush()
    {
        if (used > 0) hash.write(buf, used);
        used = 0;
    }
    template <typename T>
    BufferedHashWriter& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    CHashWriter& hash;
    char buf[4096];
    size_t used = 0;
};

// The cursor gives a transaction's outputs in key order, which is ascending by index except
// across VARINT lengths (16512, in three bytes, sorts before 16511, in two); a repeated index
// keeps its last coin.
void SortOutputs(UtxoOutputs& outputs)
{
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    UtxoOutputs unique;
    for (auto& output : outputs) {
        if (!unique.empty() && unique.back().first == output.first) {
            unique.back() = std::move(output);
        } else {
            unique.push_back(std::move(output));
        }
    }
    outputs.swap(unique);
}

} // namespace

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

    CHashWriter hash(SER_GETHASH, PROTOCOL_VERSION);
    BufferedHashWriter ss(hash);
    ss << stats.hashBlock;
    uint256 prevkey;
    UtxoOutputs outputs;
    bool fSorted = true;
    const auto addPrevious = [&] {
        if (!fSorted) SortOutputs(outputs);
        AddCoinsToStats(stats, ss, prevkey, outputs);
        outputs.clear();
        fSorted = true;
    };
    for (; pcursor->Valid(); pcursor->Next()) {
        boost::this_thread::interruption_point();
        COutPoint key;
        Coin coin;
        if (!pcursor->GetKey(key) || !pcursor->GetValue(coin)) return error("%s: unable to read value", "GetUTXOStats");
        if (!outputs.empty() && key.hash != prevkey) addPrevious();
        if (!outputs.empty() && key.n <= outputs.back().first) fSorted = false;
        prevkey = key.hash;
        outputs.emplace_back(key.n, std::move(coin));
    }
    if (!outputs.empty()) addPrevious();
    ss.Flush();
    stats.hashSerialized = hash.GetHash();
    stats.nDiskSize = view->EstimateSize();
    return true;
}
