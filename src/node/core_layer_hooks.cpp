/*
 * Default hooks and the one slot that holds the current set: SetCoreLayerHooks fills it and
 * CoreLayer reads it.
 */
#include "node/core_layer_hooks.h"

#include "chainparams/chainparams.h"
#include "mining/miner.h"
#include "net/connman.h"
#include "node/hook_slot.h"
#include "serialize/version.h"

void CCoreLayerHooks::InitLighthouse(const CChainParams&) {}
int CCoreLayerHooks::GetLighthouseClientVersion() { return CLIENT_VERSION; }
void CCoreLayerHooks::StopMinerThreads() { RunMinerThreads(false, 0, Params(), g_connman.get()); }

namespace {
CHookSlot<CCoreLayerHooks> slot;
} // namespace

void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks)
{
    // The parameter is already this function's own reference, so moving it avoids another count.
    slot.Install(std::move(hooks));
}

std::shared_ptr<CCoreLayerHooks> CoreLayer()
{
    return slot.Get();
}
