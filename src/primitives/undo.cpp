#include "primitives/undo.h"

uint64_t GetBlockUndoSerializeSize(CSizeComputer& s, const CBlockUndoRecord& blockundo)
{
    // Counting through the writer itself keeps the two in step byte for byte.
    s << blockundo;
    return s.size();
}

CAutoFile& WriteBlockUndo(CAutoFile& file, const CBlockUndoRecord& blockundo) { return file << blockundo; }
