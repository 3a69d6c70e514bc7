/*
 * Answers each question with a direct read of the shared chain state. The coin functions build on
 * one another: GetUTXOConfirmations calls GetUTXOHeight, which calls GetUTXOCoin and so treats a
 * spent coin as absent. The index functions test their flag before touching pblocktree, so a
 * disabled index is not queried.
 */
#include "validation/chainstate_queries.h"

#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "primitives/coins.h"
#include "util/log.h"

bool GetUTXOCoin(const COutPoint& outpoint, Coin& coin)
{
    LOCK(cs_main);
    if (!pcoinsTip->GetCoin(outpoint, coin)) return false;
    return !coin.IsSpent();
}

int GetUTXOHeight(const COutPoint& outpoint)
{
    Coin coin;
    return GetUTXOCoin(outpoint, coin) ? static_cast<int>(coin.nHeight) : -1;
}

int GetUTXOConfirmations(const COutPoint& outpoint)
{
    // Held across both reads, so that the coin's height and the tip belong to the same chain
    // state. With the tip at 100, a coin from block 98 has 101 - 98 = 3 confirmations.
    LOCK(cs_main);
    const int nHeight = GetUTXOHeight(outpoint);
    if (nHeight < 0 || chainActive.Tip() == nullptr) return -1;
    return chainActive.Height() + 1 - nHeight;
}

bool GetBlockHash(uint256& hashRet, int nBlockHeight)
{
    LOCK(cs_main);
    if (chainActive.Tip() == nullptr) return false;
    // The range is checked first because chainActive gives null for a height outside the chain,
    // and the result is dereferenced.
    if (nBlockHeight < -1 || nBlockHeight > chainActive.Height()) return false;
    if (nBlockHeight == -1) nBlockHeight = chainActive.Height();
    hashRet = chainActive[nBlockHeight]->GetBlockHash();
    return true;
}

bool GetSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value)
{
    if (!fSpentIndex) return false;
    // A spend still in the pool has no database record yet.
    if (mempool.GetSpentIndex(key, value)) return true;
    return pblocktree->ReadSpentIndex(key, value);
}

bool GetTimestampIndex(unsigned int high, unsigned int low, std::vector<uint256>& hashes)
{
    if (!fTimestampIndex) return error("Timestamp index not enabled");
    if (!pblocktree->ReadTimestampIndex(high, low, hashes)) return error("Unable to get hashes for timestamps");
    return true;
}

bool GetAddressIndex(const uint160& addressHash, int type, std::vector<std::pair<CAddressIndexKey, CAmount>>& addressIndex,
                     int start, int end)
{
    if (!fAddressIndex) return error("address index not enabled");
    if (!pblocktree->ReadAddressIndex(addressHash, static_cast<unsigned int>(type), addressIndex, start, end)) {
        return error("unable to get txids for address");
    }
    return true;
}

bool GetAddressUnspent(const uint160& addressHash, int type,
                       std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& unspentOutputs)
{
    if (!fAddressIndex) return error("address index not enabled");
    if (!pblocktree->ReadAddressUnspentIndex(addressHash, static_cast<unsigned int>(type), unspentOutputs)) {
        return error("unable to get txids for address");
    }
    return true;
}

CBlockIndex* FindForkInGlobalIndex(const CChain& chain, const CBlockLocator& locator)
{
    for (const uint256& hash : locator.vHave) {
        CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
        // A known hash on a side branch is passed over. Locators run from the tip down, so the
        // first match is the highest.
        if (pindex != nullptr && chain.Contains(pindex)) return pindex;
    }
    return chain.Genesis();
}
