#include "p2p/peer_logic_reset.h"

#include "chain/chainstate_globals.h"
#include "p2p/orphan_pool.h"

void ResetPeerLogicState()
{
    LOCK(cs_main);
    ClearOrphans();
}
