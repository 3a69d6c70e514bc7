#include "rpc/block_check_result.h"

#include "rpc/protocol.h"
#include "validation/block_acceptance.h"
#include "validation/handed_blocks.h"

UniValue TemplateCheckResult(const CValidationState& state)
{
    if (state.IsValid()) return NullUniValue;
    const std::string strRejectReason = state.GetRejectReason();
    // An error means the check itself could not be completed, so it is thrown instead of being
    // given as a verdict.
    if (state.IsError()) throw JSONRPCError(RPC_VERIFY_ERROR, strRejectReason);
    if (strRejectReason.empty()) return "rejected";
    return strRejectReason;
}

void submitblock_StateCatcher::BlockChecked(const CBlock& block, const CValidationState& state)
{
    if (block.GetHash() != hashAwaited) return;
    fFound = true;
    stateFound = state;
}

void SyncBeforeAnswer(HandedBlocks& handed)
{
    CValidationState state;
    if (!handed.Sync(state)) throw JSONRPCError(RPC_VERIFY_ERROR, state.GetRejectReason());
}

bool ProcessNewBlockCatching(const CChainParams& chainparams, const CBlock& block, submitblock_StateCatcher& catcher)
{
    struct Registration {
        explicit Registration(CValidationInterface* listenerIn) : listener(listenerIn)
        {
            RegisterValidationInterface(listener);
        }
        ~Registration() { UnregisterValidationInterface(listener); }
        CValidationInterface* listener;
    } registration(&catcher);
    HandedBlocks handed;
    handed.Hold(block.GetHash());
    const bool fAccepted = ProcessNewBlock(chainparams, &block, true, nullptr, nullptr);
    SyncBeforeAnswer(handed);
    return fAccepted;
}
