/*
 * Clears the peer logic's globals under a single hold of cs_main, so no other holder of the lock
 * sees them half reset.
 */
#include "p2p/peer_logic_reset.h"

#include "chain/chainstate_globals.h"
#include "net/ask_for.h"
#include "p2p/block_download.h"
#include "p2p/node_state.h"
#include "p2p/orphan_pool.h"
#include "p2p/validation_listener.h"

void ResetPeerLogicState()
{
    LOCK(cs_main);
    ClearNodeStates();
    ClearBlocksInFlight();
    ClearOrphans();
    mapBlockSources.clear();
    hashRejectsTip.SetNull();
    // recentRejects may be null, and then there is nothing to reset.
    if (recentRejects) recentRejects->Reset();
    nTimeLastTipUpdate = 0;
    mapAskedForTimes.clear();
}
