/*
 * Keeps one replaceable listener behind a mutex and passes each tip height to it.
 */
#include "validation/lighthouse_tip.h"

#include <mutex>
#include <utility>

namespace {
std::mutex mutexLighthouseTip;
LighthouseTipHeightFunction lighthouseTipHeight;
} // namespace

void SetLighthouseTipHeightFunction(LighthouseTipHeightFunction function)
{
    std::lock_guard<std::mutex> lock(mutexLighthouseTip);
    lighthouseTipHeight = std::move(function);
}

void SetLighthouseTipHeight(int nHeight)
{
    LighthouseTipHeightFunction function;
    {
        // Copied out so that the listener runs unlocked and may itself install another function
        // without deadlock.
        std::lock_guard<std::mutex> lock(mutexLighthouseTip);
        function = lighthouseTipHeight;
    }
    if (function) function(nHeight);
}
