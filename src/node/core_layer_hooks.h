// What start-up and the ordered shutdown ask of the miner and the alert sender, which the node
// reaches through a seam until they exist, behind one replaceable interface.
//
// The defaults are a node without them: no miner thread runs and no alert is sent.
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

    // Stops every miner thread. Default: none runs.
    virtual void StopMinerThreads();
    // Adds the alert-sending thread to the group (the end of start-up). Default: no thread.
    virtual void StartAlertSending(boost::thread_group& threadGroup);
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests.
void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CCoreLayerHooks> CoreLayer();

#endif // ZORVANE_NODE_CORE_LAYER_HOOKS_H
