// Blocks the node made itself or was handed (generate, the internal miner, submitblock and the
// auxiliary proof-of-work submissions) reach the disk before anyone is told of them: their block
// and undo data and their index entries are synced before the call answers and before a peer hears
// of them, once per call however many blocks it made. Blocks from peers keep the flush schedule.
//
// A call holds every block it hands to validation in one HandedBlocks and syncs it before it
// answers; until then the announcements to peers that name a held block wait.
#ifndef ZORVANE_VALIDATION_HANDED_BLOCKS_H
#define ZORVANE_VALIDATION_HANDED_BLOCKS_H

#include "serialize/uint256.h"

#include <vector>

class CValidationState;

class HandedBlocks
{
public:
    HandedBlocks() = default;
    HandedBlocks(const HandedBlocks&) = delete;
    HandedBlocks& operator=(const HandedBlocks&) = delete;
    // Syncs what is still held (a call that ends early, by an error, still leaves its blocks on the
    // disk before peers hear of them). A failed sync has stopped the node through AbortNode.
    ~HandedBlocks();

    // Holds the announcements of the block with this hash; call it before the block is processed.
    void Hold(const uint256& hash);
    // One sync of the block and undo files and the block index (SyncBlocksAndIndex), then the held
    // announcements go out. False with state set when the sync failed (the node is stopping; the
    // announcements stay held). Must be called without cs_main.
    [[nodiscard]] bool Sync(CValidationState& state);

private:
    std::vector<uint256> vHeld;
};

// Whether an announcement naming this block has to wait for its sync. Takes the holds' own lock
// (after cs_main, when the caller holds it).
bool AwaitsSync(const uint256& hash);

#endif // ZORVANE_VALIDATION_HANDED_BLOCKS_H
