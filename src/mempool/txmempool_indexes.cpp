// The pool's spend queries and its optional address and spent indexes.
#include "mempool/txmempool.h"

#include "primitives/coins.h"

bool CTxMemPool::IsSpent(const COutPoint& outpoint) const
{
    LOCK(cs);
    return mapNextTx.count(outpoint) != 0;
}

bool CTxMemPool::HasNoPoolInputs(const CTransaction& tx) const
{
    for (const CTxIn& txin : tx.vin) {
        // Only the hash is looked up, so whether the pool transaction really has the named output
        // plays no part.
        if (HasTransaction(txin.prevout.hash)) return false;
    }
    return true;
}

// Writes one record per input or output whose script yields an address: spends with a negative
// amount, receipts with a positive one. Scripts and amounts of the inputs come from view, so the
// spent outputs must still be readable there.
void CTxMemPool::AddAddressIndex(const CTxMemPoolEntry& entry, const CCoinsViewCache& view)
{
    LOCK(cs);
    const CTransaction& tx = entry.GetTx();
    const uint256& txhash = tx.GetHash();
    std::vector<MempoolAddressKey> inserted;

    for (uint32_t j = 0; j < tx.vin.size(); j++) {
        const CTxIn& input = tx.vin[j];
        const Coin& coin = view.AccessCoin(input.prevout);
        int type = 0;
        uint160 hash;
        if (!ExtractIndexAddress(coin.out.scriptPubKey, type, hash)) continue;
        // The final 1 marks a spend and the 0 below a receipt. Without it, input 0 and output 0 of
        // one transaction on the same address would share a key.
        const MempoolAddressKey key(type, hash, txhash, j, 1);
        mapAddress.insert(std::make_pair(
            key, MempoolAddressDelta(entry.GetTime(), -coin.out.nValue, input.prevout.hash, input.prevout.n)));
        inserted.push_back(key);
    }
    for (uint32_t k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        int type = 0;
        uint160 hash;
        if (!ExtractIndexAddress(out.scriptPubKey, type, hash)) continue;
        const MempoolAddressKey key(type, hash, txhash, k, 0);
        mapAddress.insert(std::make_pair(key, MempoolAddressDelta(entry.GetTime(), out.nValue)));
        inserted.push_back(key);
    }
    // The list of keys lets RemoveAddressIndex undo the work from the hash alone, without the
    // coins. It is stored even when empty.
    mapAddressInserted.insert(std::make_pair(txhash, std::move(inserted)));
}

bool CTxMemPool::GetAddressIndex(const std::vector<std::pair<uint160, int>>& addresses,
                                 std::vector<std::pair<MempoolAddressKey, MempoolAddressDelta>>& results) const
{
    LOCK(cs);
    for (const auto& [hash, type] : addresses) {
        // A key of just type and hash serves as the start of that address's range. Matches are
        // appended to results without clearing it, and an address listed twice yields its records
        // twice.
        for (auto it = mapAddress.lower_bound(MempoolAddressKey(type, hash));
             it != mapAddress.end() && it->first.type == type && it->first.addressHash == hash; ++it) {
            results.push_back(*it);
        }
    }
    return true;
}

bool CTxMemPool::RemoveAddressIndex(const uint256& txhash)
{
    LOCK(cs);
    const auto it = mapAddressInserted.find(txhash);
    // An unknown hash changes nothing, and the result is still true.
    if (it != mapAddressInserted.end()) {
        for (const MempoolAddressKey& key : it->second) mapAddress.erase(key);
        mapAddressInserted.erase(it);
    }
    return true;
}

void CTxMemPool::AddSpentIndex(const CTxMemPoolEntry& entry, const CCoinsViewCache& view)
{
    LOCK(cs);
    const CTransaction& tx = entry.GetTx();
    const uint256& txhash = tx.GetHash();
    std::vector<CSpentIndexKey> inserted;

    for (uint32_t j = 0; j < tx.vin.size(); j++) {
        const CTxIn& input = tx.vin[j];
        const Coin& coin = view.AccessCoin(input.prevout);
        int type = 0;
        uint160 hash;
        // Unlike the address index, an input without a recognised address is kept, with type 0 and
        // a null hash, because lookups here go by outpoint. Both are reset so that nothing from
        // the failed extraction remains.
        if (!ExtractIndexAddress(coin.out.scriptPubKey, type, hash)) {
            type = 0;
            hash.SetNull();
        }
        const CSpentIndexKey key(input.prevout.hash, input.prevout.n);
        mapSpent.insert(std::make_pair(key, CSpentIndexValue(txhash, j, -1, coin.out.nValue, type, hash)));
        inserted.push_back(key);
    }
    mapSpentInserted.insert(std::make_pair(txhash, std::move(inserted)));
}

bool CTxMemPool::RemoveSpentIndex(const uint256& txhash)
{
    LOCK(cs);
    const auto it = mapSpentInserted.find(txhash);
    if (it != mapSpentInserted.end()) {
        // Spent records are keyed by the outpoint, not by the spender, so the stored list is what
        // ties them to txhash.
        for (const CSpentIndexKey& key : it->second) mapSpent.erase(key);
        mapSpentInserted.erase(it);
    }
    return true;
}

bool CTxMemPool::GetSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value) const
{
    LOCK(cs);
    const auto it = mapSpent.find(key);
    // On a miss value is left as the caller passed it.
    if (it == mapSpent.end()) return false;
    value = it->second;
    return true;
}
