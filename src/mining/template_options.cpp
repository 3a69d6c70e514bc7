/*
 * Reads the block-creation options and clamps them to the block limits, settling the maximum size
 * first because the other two sizes are capped by it.
 */
#include "mining/template_options.h"

#include "util/arguments.h"

#include <algorithm>

BlockTemplateOptions ReadBlockTemplateOptions(bool fLargerBlocks)
{
    // The options are unsigned 32-bit values: a negative text wraps to a large size.
    const auto read = [](const char* name, uint32_t def) {
        return static_cast<uint64_t>(static_cast<uint32_t>(GetArgInt64(name, def)));
    };
    BlockTemplateOptions options;
    const uint64_t nUpperClamp = MaxBlockSize(fLargerBlocks) - 1000;
    // For regular blocks the result lies between 1000 and 999000: a setting of -1 is read as
    // 4294967295 and gives 999000, while 0 gives 1000.
    options.nBlockMaxSize = std::max<uint64_t>(1000, std::min(nUpperClamp, read("-blockmaxsize", DEFAULT_BLOCK_MAX_SIZE)));
    options.nBlockPrioritySize = std::min(options.nBlockMaxSize, read("-blockprioritysize", DEFAULT_BLOCK_PRIORITY_SIZE));
    options.nBlockMinSize = std::min(options.nBlockMaxSize, read("-blockminsize", DEFAULT_BLOCK_MIN_SIZE));
    options.nMaxBlockSigOps = MaxBlockSigOps(fLargerBlocks);
    options.fPrintPriority = GetArgBool("-printpriority", DEFAULT_PRINTPRIORITY);
    return options;
}
