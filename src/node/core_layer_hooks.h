// What start-up and the ordered shutdown ask of the peer logic, the miner, the alert sender and
// chain activation that the node reaches through a seam until those parts exist, behind one
// replaceable interface.
//
// The defaults are a node without them: no miner thread runs, the peer logic is not connected to
// the connection manager's node signals, no alert is sent, and no RPC caller waits for a new tip.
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
    // Disconnects the peer message logic from the node signals. Default: it is not connected.
    virtual void DisconnectPeerLogic();
    // Adds the alert-sending thread to the group (the end of start-up). Default: no thread.
    virtual void StartAlertSending(boost::thread_group& threadGroup);
    // Wakes every thread that waits for the next chain tip (the RPC server stopped). Default:
    // none waits.
    virtual void NotifyTipWaiters();
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests.
void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CCoreLayerHooks> CoreLayer();

#endif // ZORVANE_NODE_CORE_LAYER_HOOKS_H
