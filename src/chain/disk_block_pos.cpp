/*
 * Formats a position: file 2, offset 8 gives "CBlockDiskPos(nFile=2, nPos=8)".
 */
#include "chain/disk_block_pos.h"

#include "util/format.h"

std::string CDiskBlockPos::ToString() const { return FormatToString("CBlockDiskPos(nFile=%i, nPos=%i)", nFile, nPos); }
