// The chain state the validation code shares: the main lock, the block index, the active chain,
// the tip candidates and the bookkeeping around them. All exist from program start, empty;
// start-up fills them and unloading the index empties them again.
//
// Every structure here is guarded by cs_main unless its comment names another lock. Lock order:
// cs_main before cs_LastBlockFile and before cs_nBlockSequenceId.
//
// The settings read at start-up live in chain/chain_settings.h.
#ifndef ZORVANE_CHAIN_CHAINSTATE_GLOBALS_H
#define ZORVANE_CHAIN_CHAINSTATE_GLOBALS_H

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/versionbits.h"
#include "primitives/coins.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

// The main validation lock.
extern CCriticalSection cs_main;

// Every known header, owning its entry.
extern BlockMap mapBlockIndex;
// The active chain.
extern CChain chainActive;
// The known header with the most work; null until one is known.
extern CBlockIndex* pindexBestHeader;
// Entries that could become the tip; the last element is the best.
extern std::set<CBlockIndex*, CBlockIndexWorkComparator> setBlockIndexCandidates;
// Blocks whose data arrived before an ancestor's data, keyed by the parent.
extern std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
// The invalid entry with the most work; null when none.
extern CBlockIndex* pindexBestInvalid;
// Tip and fork point of a large-work fork; null when none.
extern CBlockIndex* pindexBestForkTip;
extern CBlockIndex* pindexBestForkBase;
// The two chain warnings.
extern bool fLargeWorkForkFound;
extern bool fLargeWorkInvalidChainFound;
// Entries whose database record must be rewritten at the next flush.
extern std::set<CBlockIndex*> setDirtyBlockIndex;
// When a block was refused (seconds) for a lock conflict or a missing masternode or superblock
// payment; such blocks are looked at again later.
extern std::map<uint256, int64_t> mapRejectedBlocks;
// The coins cache in front of the coins database; created by start-up.
extern std::unique_ptr<CCoinsViewCache> pcoinsTip;

// The state caches of the version-bits deployments.
extern VersionBitsCache versionbitscache;
// Per version bit, the states of an unknown deployment on that bit, for the warnings about
// versions this node does not know.
extern ThresholdConditionCache warningcache[VERSIONBITS_NUM_BITS];

// Block files. The statistics per file live with the block-file code; these are the counters
// and the lock beside them.
extern CCriticalSection cs_LastBlockFile;
// The blk file being appended to; guarded by cs_LastBlockFile.
extern int nLastBlockFile;
// File numbers whose statistics must be rewritten at the next flush; guarded by cs_LastBlockFile.
extern std::set<int> setDirtyFileInfo;
// A prune check is due at the next flush.
extern bool fCheckForPruning;

// The arrival counter that numbers blocks whose data arrives (CBlockIndex::nSequenceId).
extern CCriticalSection cs_nBlockSequenceId;
// The next nSequenceId, from 1; guarded by cs_nBlockSequenceId; back to 1 when the index is
// unloaded.
extern uint32_t nBlockSequenceId;

#endif  // ZORVANE_CHAIN_CHAINSTATE_GLOBALS_H
