// The masternode layer's answers to the start-up and shutdown calls of the node
// (node/masternode_startup_hooks.h): "masternode.conf" and the cache files. Everything it does
// not override keeps the defaults.
#ifndef ZORVANE_NODE_MASTERNODE_LAYER_STARTUP_H
#define ZORVANE_NODE_MASTERNODE_LAYER_STARTUP_H

#include "node/masternode_startup_hooks.h"

#include <string>
#include <vector>

class CMasternodeLayerStartup : public CMasternodeStartupHooks
{
public:
    // Fills masternodeConfFile from "-mnconf".
    bool ReadMasternodeConfig(std::string& strError) override;
    // The collaterals of masternodeConfFile's entries, in file order.
    std::vector<CMasternodeCollateral> ConfiguredCollaterals() const override;
    // "mncache.dat" into masternodeRegistry, then (the list not empty) the stores that depend on
    // it, then "netfulfilled.dat" into fulfilledRequestMan. False after InitError named the file
    // that stops start-up. The loaded payment votes' heights are judged once the block import has
    // ended (RunAfterBlockImport), against the chain it leaves.
    bool LoadCacheFiles() override;
    // Verifies and rewrites the same files, each on its own; the shutdown goes on whatever they
    // return.
    void DumpCacheFiles() override;
};

// Installs CMasternodeLayerStartup as the node's masternode layer. Call before the entry runs.
void InstallMasternodeLayerStartup();

#endif // ZORVANE_NODE_MASTERNODE_LAYER_STARTUP_H
