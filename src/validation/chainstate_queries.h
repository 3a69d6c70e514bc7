// Read-only questions other layers ask of the chain state: whether an outpoint is unspent and how
// deep, the hash of an active block by height, the optional spent, timestamp and address indexes,
// and where a peer's block locator meets a chain. Each takes the locks it needs, except
// FindForkInGlobalIndex.
#ifndef ZORVANE_VALIDATION_CHAINSTATE_QUERIES_H
#define ZORVANE_VALIDATION_CHAINSTATE_QUERIES_H

#include "chain/index_records.h"
#include "primitives/block_locator.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <utility>
#include <vector>

class CBlockIndex;
class CChain;
class COutPoint;
class Coin;

// The unspent coin of outpoint in pcoinsTip (read from the database when not cached); false when
// there is none or it is spent. Takes cs_main.
bool GetUTXOCoin(const COutPoint& outpoint, Coin& coin);
// The height of that coin, or -1.
int GetUTXOHeight(const COutPoint& outpoint);
// The active height + 1 - the coin's height (1 for a coin of the tip block); -1 without the coin
// or without a tip. Takes cs_main.
int GetUTXOConfirmations(const COutPoint& outpoint);

// The hash of the active block at nBlockHeight (-1: the tip); false without a tip or for a height
// below -1 or above the tip's. Takes cs_main.
bool GetBlockHash(uint256& hashRet, int nBlockHeight = -1);

// The spent-index record of the key: the pool's first, then the database's. False when the index
// is off or neither has the key.
bool GetSpentIndex(const CSpentIndexKey& key, CSpentIndexValue& value);
// The hashes of the blocks whose time lies in low..high. False, logged, when the index is off or
// cannot be read.
bool GetTimestampIndex(unsigned int high, unsigned int low, std::vector<uint256>& hashes);
// The address-index records of the address between the heights (see CBlockTreeDB::ReadAddressIndex).
// False, logged, when the index is off or cannot be read.
bool GetAddressIndex(const uint160& addressHash, int type, std::vector<std::pair<CAddressIndexKey, CAmount>>& addressIndex,
                     int start = 0, int end = 0);
// The unspent outputs of the address. False, logged, when the index is off or cannot be read.
bool GetAddressUnspent(const uint160& addressHash, int type,
                       std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>& unspentOutputs);

// The entry of the first locator hash that the index knows and that lies on chain; else the chain's
// genesis entry (null for an empty chain). Requires cs_main.
CBlockIndex* FindForkInGlobalIndex(const CChain& chain, const CBlockLocator& locator);

#endif // ZORVANE_VALIDATION_CHAINSTATE_QUERIES_H
