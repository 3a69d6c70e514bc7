/*
 * Stops a chain command with one error when any of four chain-state pointers is null, the tip
 * tested last.
 */
#include "rpc/chain_state_guard.h"

#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "rpc/protocol.h"

#include <univalue.h>

void RequireChainState()
{
    if (!pblocktree || !pcoinsdbview || !pcoinsTip || chainActive.Tip() == nullptr) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "No chain state loaded");
    }
}
