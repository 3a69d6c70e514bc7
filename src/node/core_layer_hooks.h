// What start-up and the ordered shutdown ask of the miner and the alert sender, behind one
// replaceable interface (the alert sender is reached through it until it exists).
//
// The defaults: the internal miner is stopped for real; no alert is sent.
#ifndef ZORVANE_NODE_CORE_LAYER_HOOKS_H
#define ZORVANE_NODE_CORE_LAYER_HOOKS_H

#include <memory>

namespace boost {
class thread_group;
}

class CCoreLayerHooks
{
public:
    virtual ~CCoreLayerHooks() = default;

    // Stops every miner thread and waits for them (RunMinerThreads with false and 0), before the
    // connection manager goes.
    virtual void StopMinerThreads();
    // Adds the alert-sending thread to the group (the end of start-up). Default: no thread.
    virtual void StartAlertSending(boost::thread_group& threadGroup);
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests.
void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CCoreLayerHooks> CoreLayer();

#endif // ZORVANE_NODE_CORE_LAYER_HOOKS_H
