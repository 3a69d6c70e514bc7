// The size and signature-operation limits of a block template and the options that shape it,
// read afresh for every template.
#ifndef ZORVANE_MINING_TEMPLATE_OPTIONS_H
#define ZORVANE_MINING_TEMPLATE_OPTIONS_H

#include <cstdint>

// Defaults of the block-creation options.
inline constexpr uint32_t DEFAULT_BLOCK_MAX_SIZE = 750000;
inline constexpr uint32_t DEFAULT_BLOCK_PRIORITY_SIZE = 10000;
inline constexpr uint32_t DEFAULT_BLOCK_MIN_SIZE = 0;
inline constexpr bool DEFAULT_PRINTPRIORITY = false;

// The block limits: 1000000 bytes and 20000 signature operations, twice that while the larger
// blocks are active.
inline constexpr uint64_t MaxBlockSize(bool fLargerBlocks) { return fLargerBlocks ? 2000000 : 1000000; }
inline constexpr int64_t MaxBlockSigOps(bool fLargerBlocks) { return static_cast<int64_t>(MaxBlockSize(fLargerBlocks) / 50); }

struct BlockTemplateOptions {
    // Largest template size, within [1000, block limit - 1000].
    uint64_t nBlockMaxSize = DEFAULT_BLOCK_MAX_SIZE;
    // Room of the high-priority area (0: no area), at most nBlockMaxSize.
    uint64_t nBlockPrioritySize = DEFAULT_BLOCK_PRIORITY_SIZE;
    // Size up to which transactions paying less than the relay fee are still taken.
    uint64_t nBlockMinSize = DEFAULT_BLOCK_MIN_SIZE;
    // Signature operations a block may hold.
    int64_t nMaxBlockSigOps = MaxBlockSigOps(false);
    // "-printpriority": log each transaction taken.
    bool fPrintPriority = DEFAULT_PRINTPRIORITY;
};

// "-blockmaxsize", "-blockprioritysize", "-blockminsize" (each read as an unsigned 32-bit value)
// and "-printpriority", clamped for the limits of fLargerBlocks.
BlockTemplateOptions ReadBlockTemplateOptions(bool fLargerBlocks);

#endif // ZORVANE_MINING_TEMPLATE_OPTIONS_H
