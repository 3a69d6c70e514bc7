// Connects the global pool to the chain layer's hooks. Start-up calls it once before the chain
// state is loaded; tests that need the chain to see the pool call it too. Calling it again is
// harmless.
#ifndef ZORVANE_MEMPOOL_MEMPOOL_HOOKS_H
#define ZORVANE_MEMPOOL_MEMPOOL_HOOKS_H

// Installs: the pool's memory use for the chain-state flush, the lookup of a pool transaction by
// its hash, and emptying the pool when the block index is unloaded.
void InstallMempoolHooks();

#endif // ZORVANE_MEMPOOL_MEMPOOL_HOOKS_H
