// What start-up and the ordered shutdown ask of the miner and the upgrade notices, behind one
// replaceable interface (the upgrade notices are reached through it until they exist).
//
// The defaults: the internal miner is stopped for real; no upgrade notice is held or read, and the
// user agent carries the client's own version.
#ifndef ZORVANE_NODE_CORE_LAYER_HOOKS_H
#define ZORVANE_NODE_CORE_LAYER_HOOKS_H

#include <memory>

class CChainParams;

class CCoreLayerHooks
{
public:
    virtual ~CCoreLayerHooks() = default;

    // Reads the upgrade notices' options and stored notice for the network (start-up step 6; the
    // outcome is not used). Default: there is nothing to read.
    virtual void InitLighthouse(const CChainParams& chainparams);
    // The client version the node's user agent reports. Default: CLIENT_VERSION.
    virtual int GetLighthouseClientVersion();

    // Stops every miner thread and waits for them (RunMinerThreads with false and 0), before the
    // connection manager goes.
    virtual void StopMinerThreads();
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests.
void SetCoreLayerHooks(std::shared_ptr<CCoreLayerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CCoreLayerHooks> CoreLayer();

#endif // ZORVANE_NODE_CORE_LAYER_HOOKS_H
