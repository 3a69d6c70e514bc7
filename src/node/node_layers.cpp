#include "node/node_layers.h"

#include "governance/governance_layer.h"
#include "masternode/masternode_layer.h"
#include "node/cloakpay_layer_startup.h"
#include "node/masternode_layer_startup.h"
#include "node/sporks_and_sync_startup.h"
#include "node/wallet_layer.h"

void InstallNodeLayers()
{
    InstallWalletLayer();
    InstallMasternodeLayer();
    InstallGovernanceLayer();
    InstallMasternodeLayerStartup();
    // Wraps the start-up calls installed before it, so it comes after them.
    InstallSporksAndSyncStartup();
    InstallCloakPayLayerStartup();
}
