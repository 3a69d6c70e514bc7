#include "validation/block_import.h"

#include "chain/abort_node.h"
#include "chain/block_files.h"
#include "chain/block_read.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_block_pos.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/chain_activation.h"

#include <boost/thread/thread.hpp>

#include <cstring>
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
        CBufferedFile blkdat(fileIn, IMPORT_BUFFER_SIZE, IMPORT_REWIND_LIMIT, SER_DISK, CLIENT_VERSION);
        uint64_t nRewind = blkdat.GetPos();
        while (!blkdat.eof()) {
            boost::this_thread::interruption_point();
            blkdat.SetPos(nRewind);
            blkdat.SetLimit();

            unsigned int nSize = 0;
            try {
                unsigned char buf[sizeof(CChainParams::MessageStartChars)];
                blkdat.FindByte(static_cast<char>(chainparams.MessageStart()[0]));
                // A false start resumes the search one byte after this candidate.
                nRewind = blkdat.GetPos() + 1;
                blkdat >> FLATDATA(buf);
                if (std::memcmp(buf, chainparams.MessageStart(), sizeof(buf)) != 0) continue;
                blkdat >> nSize;
                if (nSize < MIN_IMPORT_BLOCK_SIZE || nSize > MAX_IMPORT_BLOCK_SIZE) continue;
            } catch (const std::exception&) {
                // The end of the file: no further record.
                break;
            }

            try {
                const uint64_t nBlockPos = blkdat.GetPos();
                if (dbp != nullptr) dbp->nPos = static_cast<uint32_t>(nBlockPos);
                blkdat.SetLimit(nBlockPos + nSize);
                CBlock block;
                blkdat >> block;
                nRewind = blkdat.GetPos();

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
                nLoaded += ProcessWaitingChildren(chainparams, hash);
            } catch (const std::exception& e) {
                LogPrintf("%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const std::runtime_error& e) {
        AbortNode(std::string("System error: ") + e.what());
    }
    if (nLoaded > 0) {
        LogPrintf("Loaded %i blocks from external file in %dms\n", nLoaded, GetTimeMilliseconds() - nStart);
    }
    return nLoaded > 0;
}
