// Writing and reading block undo records in the rev files. A record is framed by the network's
// start bytes and its size in front and a checksum behind: the double SHA-256 of the parent
// block's hash followed by the record, which ties the record to its place in the chain (layout in
// doc/block_files.md). Both log their failure with "ERROR: " in front and return false; neither
// throws. No lock of their own: callers hold cs_main.
#ifndef ZORVANE_CHAIN_UNDO_IO_H
#define ZORVANE_CHAIN_UNDO_IO_H

#include "chain/disk_block_pos.h"
#include "chainparams/chainparams.h"

class CBlockUndoRecord;
class uint256;

// Appends the framed record to the rev file of pos.nFile at pos.nPos (the place FindUndoPos
// chose); pos.nPos receives the offset of the record itself, past its start bytes and size.
// hashPrev is the parent block's hash. False when the file cannot be opened ("UndoWriteToDisk:
// OpenUndoFile failed"), its position read ("UndoWriteToDisk: ftell failed"), written
// ("UndoWriteToDisk: write failed - <what>") or its buffer flushed ("UndoWriteToDisk: flush
// failed").
[[nodiscard]] bool UndoWriteToDisk(const CBlockUndoRecord& blockundo, CDiskBlockPos& pos, const uint256& hashPrev,
                     const CChainParams::MessageStartChars& messageStart);

// Reads the record at pos (the offset UndoWriteToDisk gave) and checks its checksum against
// hashPrev in the same pass. False when the file cannot be opened ("UndoReadFromDisk: OpenBlockFile
// failed"), the bytes do not parse, a transaction claims more than MAX_INPUTS_PER_TX_UNDO coins
// ("UndoReadFromDisk: Deserialize or I/O error - <what>"), or the checksum differs
// ("UndoReadFromDisk: Checksum mismatch").
bool UndoReadFromDisk(CBlockUndoRecord& blockundo, const CDiskBlockPos& pos, const uint256& hashPrev);

#endif // ZORVANE_CHAIN_UNDO_IO_H
