#include "validation/handed_blocks.h"

#include "chain/flush_state.h"
#include "chain/validation_state.h"
#include "validation/chain_activation.h"

#include <map>
#include <mutex>

namespace {

// Held hashes with the number of calls holding each: two submissions of one block may overlap.
std::mutex mutexHeld;
std::map<uint256, int> mapHeld; // guarded by mutexHeld

} // namespace

void HandedBlocks::Hold(const uint256& hash)
{
    std::lock_guard<std::mutex> lock(mutexHeld);
    ++mapHeld[hash];
    vHeld.push_back(hash);
}

bool HandedBlocks::Sync(CValidationState& state)
{
    if (vHeld.empty()) return true;
    if (!SyncBlocksAndIndex(state)) return false;
    {
        std::lock_guard<std::mutex> lock(mutexHeld);
        for (const uint256& hash : vHeld) {
            const auto it = mapHeld.find(hash);
            if (--it->second == 0) mapHeld.erase(it);
        }
    }
    vHeld.clear();
    // The peer logic wakes its message handler, which sends what waited.
    CallTipReleasedHook();
    return true;
}

HandedBlocks::~HandedBlocks()
{
    CValidationState state;
    // A failure has stopped the node through AbortNode, which told the user.
    (void)Sync(state);
}

bool AwaitsSync(const uint256& hash)
{
    std::lock_guard<std::mutex> lock(mutexHeld);
    return mapHeld.count(hash) != 0;
}
