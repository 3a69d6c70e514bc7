/*
 * Feeds the blocks of a file to AcceptBlock in whatever order they lie, while seeing that parents
 * go first. LoadExternalBlockFile takes one record at a time; during a reindex, a block whose
 * parent the index lacks is parked in mapBlocksUnknownParent, and a block that gets past that test
 * has ProcessWaitingChildren look for blocks parked under its hash. The map outlives the call and
 * has no lock of its own, so calls must not overlap. cs_main is held only around index lookups and
 * AcceptBlock, since NotifyHeaderTip and ActivateBestChain must run without it.
 */
#include "validation/block_import.h"

#include "chain/abort_node.h"
#include "chain/block_record_scan.h"
#include "chain/block_read.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_block_pos.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/chain_activation.h"

#include <boost/thread/thread.hpp>

#include <deque>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Blocks read during a reindex before their parent, by parent hash: shared by all calls, so that a
// child in one file is processed when its parent turns up in a later one. Used by the import
// thread alone.
std::multimap<uint256, CDiskBlockPos> mapBlocksUnknownParent;

// Accepts, parents first, the waiting descendants of the block hash; returns how many were
// accepted.
int ProcessWaitingChildren(const CChainParams& chainparams, const uint256& hash)
{
    // Breadth first: the queue holds hashes whose children may now go in. With B and C waiting for
    // A, and D for B, a call for A accepts B and C, then D, and returns 3. A refused child is not
    // queued, so blocks waiting for it stay in the map.
    int nLoaded = 0;
    std::deque<uint256> queue;
    queue.push_back(hash);
    while (!queue.empty()) {
        const uint256 head = queue.front();
        queue.pop_front();
        auto range = mapBlocksUnknownParent.equal_range(head);
        while (range.first != range.second) {
            const auto it = range.first;
            CBlock blockChild;
            if (ReadBlockFromDisk(blockChild, it->second, chainparams.GetConsensus())) {
                LogPrint("reindex", "%s: Processing out of order child %s of %s\n", "LoadExternalBlockFile",
                         blockChild.GetHash().ToString(), head.ToString());
                LOCK(cs_main);
                CValidationState dummy;
                if (AcceptBlock(blockChild, dummy, chainparams, nullptr, true, &it->second, nullptr)) {
                    nLoaded++;
                    queue.push_back(blockChild.GetHash());
                }
            }
            // Step off the entry before erasing it, as erase invalidates iterators to that
            // element. The entry goes even when the read or AcceptBlock failed.
            ++range.first;
            mapBlocksUnknownParent.erase(it);
            NotifyHeaderTip();
        }
    }
    return nLoaded;
}

} // namespace

bool LoadExternalBlockFile(const CChainParams& chainparams, FILE* fileIn, CDiskBlockPos* dbp)
{
    const int64_t nStart = GetTimeMilliseconds();
    const uint256& hashGenesis = chainparams.GetConsensus().hashGenesisBlock;
    int nLoaded = 0;
    try {
        BlockRecordScan scan(fileIn, 0, chainparams.MessageStart());
        for (;;) {
            boost::this_thread::interruption_point();
            CBlock block;
            std::string strError;
            const BlockRecordScan::Found found = scan.Next(block, strError);
            if (found == BlockRecordScan::Found::END) break;
            if (found == BlockRecordScan::Found::UNPARSED) {
                LogPrintf("%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", strError);
                continue;
            }
            try {
                // Must precede the parent test, because a parked block is remembered by a copy of
                // *dbp.
                if (dbp != nullptr) dbp->nPos = static_cast<uint32_t>(scan.BlockPos());
                const uint256 hash = block.GetHash();
                const bool fParentKnown = [&block] {
                    LOCK(cs_main);
                    return LookupBlockIndex(mapBlockIndex, block.hashPrevBlock) != nullptr;
                }();
                if (hash != hashGenesis && !fParentKnown) {
                    LogPrint("reindex", "%s: Out of order block %s, parent %s not known\n", "LoadExternalBlockFile",
                             hash.ToString(), block.hashPrevBlock.ToString());
                    if (dbp != nullptr) mapBlocksUnknownParent.insert(std::make_pair(block.hashPrevBlock, *dbp));
                    continue;
                }

                {
                    LOCK(cs_main);
                    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
                    if (pindex == nullptr || (pindex->nStatus & BLOCK_HAVE_DATA) == 0) {
                        CValidationState state;
                        if (AcceptBlock(block, state, chainparams, nullptr, true, dbp, nullptr)) nLoaded++;
                        // Only a node error ends the import; after a mere refusal the loop goes on
                        // to the next record.
                        if (state.IsError()) break;
                    } else if (hash != hashGenesis && pindex->nHeight % 1000 == 0) {
                        LogPrint("reindex", "Block Import: already had block %s at height %d\n", hash.ToString(),
                                 pindex->nHeight);
                    }
                }

                // The genesis block becomes the tip at once, so that the node can make progress.
                if (hash == hashGenesis) {
                    CValidationState state;
                    if (!ActivateBestChain(state, chainparams)) break;
                }
                NotifyHeaderTip();
                // Reached as well for a block whose data was already there, so children parked
                // under it still get their turn.
                nLoaded += ProcessWaitingChildren(chainparams, hash);
            } catch (const std::exception& e) {
                LogPrintf("%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const std::runtime_error& e) {
        // Catches what the scan itself throws; an exception raised while one block is handled is
        // logged by the inner handler and costs only that block.
        AbortNode(std::string("System error: ") + e.what());
    }
    if (nLoaded > 0) {
        LogPrintf("Loaded %i blocks from external file in %dms\n", nLoaded, GetTimeMilliseconds() - nStart);
    }
    return nLoaded > 0;
}
