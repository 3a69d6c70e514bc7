// Blocks whose bytes did not outlast a power cut. A stored block's index entry is written unsynced
// and its bytes only handed to the system; the block and undo files are synced at the next flush.
// But the index database makes such entries durable by itself (at every open, where it turns the
// log it finds into a synced table, and at a compaction), and a system may write the index's log
// back before the files' pages. A power cut can so leave entries naming data or undo records the
// files no longer hold. Every block at or below the chain state's best block was synced before
// the chain state was written; the blocks above it are read back at start-up before the index is
// linked, and one that does not read back is taken as never stored.
#ifndef ZORVANE_CHAIN_LOST_BLOCK_DATA_H
#define ZORVANE_CHAIN_LOST_BLOCK_DATA_H

namespace Consensus {
struct Params;
}

// Reads back, in height order, what every entry above nBestHeight that is not failed names: its
// data when it lies in file nLastFile or later (a file before the last one was synced when the
// node moved on from it), and its undo record. Data that cannot be read, is not the entry's block
// or does not match its merkle root: the entry loses its data, undo and transactions and drops to
// the tree level (the block is fetched again as one never received), and every descendant drops
// to the transactions level at most (connected again, they are checked again). An undo record
// that does not read back is dropped alone (it is written again when the block is connected). One
// log line names each block. The entries changed are marked dirty. For the freshly loaded index:
// heights and parents set, nothing derived yet. Requires cs_main.
void ForgetLostBlockData(int nBestHeight, int nLastFile, const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_LOST_BLOCK_DATA_H
