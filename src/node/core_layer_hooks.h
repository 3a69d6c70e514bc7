// What start-up and the ordered shutdown ask of the miner, the upgrade notices and the alert
// sender, which the node reaches through a seam until they exist, behind one replaceable
// interface.
//
// The defaults are a node without them: no miner thread runs ("-gen" starts nothing), no upgrade
// notice is held or read, the user agent carries the client's own version, and no alert is sent.
#ifndef ZORVANE_NODE_CORE_LAYER_HOOKS_H
#define ZORVANE_NODE_CORE_LAYER_HOOKS_H

#include <memory>

class CChainParams;
class CConnman;

namespace boost {
class thread_group;
}

class CCoreLayerHooks
{
public:
    virtual ~CCoreLayerHooks() = default;

    // Reads the upgrade notices' options and stored notice for the network (start-up step 6; the
    // outcome is not used). Default: there is nothing to read.
    virtual void InitLighthouse(const CChainParams& chainparams);
    // The client version the node's user agent reports. Default: CLIENT_VERSION.
    virtual int GetLighthouseClientVersion();

    // Stops the running miner threads and, with fGenerate, starts nThreads new ones (one per
    // processor core when negative) on connman (start-up step 12). Default: no miner, nothing
    // starts.
    virtual void RunMinerThreads(bool fGenerate, int nThreads, const CChainParams& chainparams, CConnman* connman);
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
