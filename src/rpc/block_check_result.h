// How the mining commands learn and report what block validation made of a block they handed in:
// a listener that catches the check result of one block hash, and the translation of a validation
// state into the answer of a block proposal or submission.
#ifndef ZORVANE_RPC_BLOCK_CHECK_RESULT_H
#define ZORVANE_RPC_BLOCK_CHECK_RESULT_H

#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "serialize/uint256.h"

#include <univalue.h>

class CChainParams;
class HandedBlocks;

// Null for a valid state; the reject reason (or "rejected" when it is empty) for an invalid one.
// An error state throws the RPC error -25 with the reject reason.
UniValue TemplateCheckResult(const CValidationState& state);

// Keeps the last check result raised for hashAwaited; every other block's result is ignored.
// Register it around one ProcessNewBlock call (it hears every block checked meanwhile), then read
// the two fields.
class submitblock_StateCatcher : public CValidationInterface
{
public:
    uint256 hashAwaited;
    bool fFound = false;
    CValidationState stateFound;

    explicit submitblock_StateCatcher(const uint256& hashIn) : hashAwaited(hashIn) {}

protected:
    void BlockChecked(const CBlock& block, const CValidationState& state) override;
};

// Syncs the blocks handed holds, so that the answer names only blocks on the disk. A failed sync
// (the node is stopping) throws the RPC error -25 with the reject reason. Must be called without
// cs_main.
void SyncBeforeAnswer(HandedBlocks& handed);

// Runs ProcessNewBlock (forced, no disk position) for block with a catcher registered for its hash
// and unregistered again, also when processing throws, then SyncBeforeAnswer for it. Must be
// called without cs_main.
bool ProcessNewBlockCatching(const CChainParams& chainparams, const CBlock& block, submitblock_StateCatcher& catcher);

#endif // ZORVANE_RPC_BLOCK_CHECK_RESULT_H
