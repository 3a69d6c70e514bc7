/*
 * Defines the single instance of each shared chain variable, with null pointers and cleared flags
 * as starting values.
 */
#include "chain/chainstate_globals.h"

CCriticalSection cs_main;

BlockMap mapBlockIndex;
CChain chainActive;
CBlockIndex* pindexBestHeader = nullptr;
// Fields the comparator reads must not change while an entry is in the set, or its ordering
// breaks.
std::set<CBlockIndex*, CBlockIndexWorkComparator> setBlockIndexCandidates;
std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
CBlockIndex* pindexBestInvalid = nullptr;
CBlockIndex* pindexBestForkTip = nullptr;
CBlockIndex* pindexBestForkBase = nullptr;
bool fLargeWorkForkFound = false;
bool fLargeWorkInvalidChainFound = false;
std::set<CBlockIndex*> setDirtyBlockIndex;
std::map<uint256, int64_t> mapRejectedBlocks;
std::unique_ptr<CCoinsViewCache> pcoinsTip;
VersionBitsCache versionbitscache;
ThresholdConditionCache warningcache[VERSIONBITS_NUM_BITS];

CCriticalSection cs_LastBlockFile;
int nLastBlockFile = 0;
std::set<int> setDirtyFileInfo;
bool fCheckForPruning = false;

CCriticalSection cs_nBlockSequenceId;
// Starts at 1 because CheckBlockIndex expects 0 on entries whose nChainTx is still 0.
uint32_t nBlockSequenceId = 1;
