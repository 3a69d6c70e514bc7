// Moving the active tip by one block: connecting a block on the tip, taking the tip back off, and
// what every new tip sets off. Chain activation and invalidation run these; every one requires
// cs_main, pcoinsTip and pblocktree.
#ifndef ZORVANE_VALIDATION_TIP_UPDATE_H
#define ZORVANE_VALIDATION_TIP_UPDATE_H

class CBlock;
class CBlockIndex;
class CChainParams;
class CValidationState;

// Makes pindexNew the tip of chainActive, hands its height to the upgrade-notice layer, bumps the
// pool's change counter and wakes every waiter on tipChangeCondition. Logs nothing.
void UpdateTip(CBlockIndex* pindexNew);

// Connects the block of pindexNew, whose parent must be the tip (assertion "pindexNew->pprev ==
// chainActive.Tip()"); pblock, when given, is that block, else it is read from disk. Raises
// BlockChecked with the outcome. On success: the chain state flushed as needed, the block's
// transactions and their conflicts out of the node's pool, the tip moved, SyncTransaction raised
// for each conflict (no block) and then each block transaction (with the block). A block that
// breaks a rule (corruption not possible) is marked BLOCK_FAILED_VALID and leaves the candidates.
// False with state filled on any failure; a failed read aborts the node ("Failed to read block").
bool ConnectTip(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew,
                const CBlock* pblock);

// Disconnects the tip (which must exist, assertion "pindexDelete"): undoes its block in the chain
// state, offers its transactions back to the node's pool (a coinbase, or one the pool refuses,
// leaves it with its descendants), relinks the pool, moves the tip to the parent and raises
// SyncTransaction (no block) for each block transaction. False when the block cannot be read
// (the node aborts), is not undone cleanly (the chain state is left as it was) or the flush fails.
bool DisconnectTip(CValidationState& state, const CChainParams& chainparams);

#endif // ZORVANE_VALIDATION_TIP_UPDATE_H
