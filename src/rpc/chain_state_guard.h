// The chain commands read the block index, the active chain and the chain-state databases, which
// start-up creates. A node whose start-up has not loaded them (or a layer test without them) gets
// an error from those commands instead of reading through null pointers.
#ifndef ZORVANE_RPC_CHAIN_STATE_GUARD_H
#define ZORVANE_RPC_CHAIN_STATE_GUARD_H

// Throws -32603 "No chain state loaded" unless the block-tree database, the coins database, its
// cache and an active tip all exist. Requires cs_main.
void RequireChainState();

#endif // ZORVANE_RPC_CHAIN_STATE_GUARD_H
