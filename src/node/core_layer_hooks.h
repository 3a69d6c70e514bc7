// What the ordered shutdown asks of the miner, behind one replaceable interface.
//
// The default: the internal miner is stopped for real.
#ifndef ZORVANE_NODE_CORE_LAYER_HOOKS_H
#define ZORVANE_NODE_CORE_LAYER_HOOKS_H

#include <memory>

class CCoreLayerHooks
{
public:
    virtual ~CCoreLayerHooks() = default;

    // Stops every miner thread and waits for them (RunMinerThreads with false and 0), before the
    // connection manager goes.
    virtual void StopMinerThreads();
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests.
void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CCoreLayerHooks> CoreLayer();

#endif // ZORVANE_NODE_CORE_LAYER_HOOKS_H
