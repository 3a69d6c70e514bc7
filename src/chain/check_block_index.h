// The full consistency check of the in-memory block index: a debugging aid, run after every change
// of the index when "-checkblockindex" asks for it.
#ifndef ZORVANE_CHAIN_CHECK_BLOCK_INDEX_H
#define ZORVANE_CHAIN_CHECK_BLOCK_INDEX_H

namespace Consensus {
struct Params;
}

// Nothing unless fCheckBlockIndex. Otherwise walks the whole tree from the genesis entry and stops
// the process (assertion with the invariant's text) at the first broken invariant of heights,
// skip pointers, chain work, status bits against stored data and validity, chain transaction
// counts, arrival numbers, tip candidates (a missing one only when ChainGuard refuses it) and the
// unlinked map. With an empty active chain the index may hold at most one entry. Takes cs_main.
void CheckBlockIndex(const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_CHECK_BLOCK_INDEX_H
