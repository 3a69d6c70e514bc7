// Start-up step 11: the masternode layer. The transaction index it needs, the local masternode's
// key, the collateral outputs kept out of coin selection, lite mode, then the layer's and the
// mixing layer's own set-up through their seam (node/masternode_startup_hooks.h).
#ifndef ZORVANE_NODE_MASTERNODE_SETUP_H
#define ZORVANE_NODE_MASTERNODE_SETUP_H

struct AppInitContext;

// Sets fMasternodeMode and fLiteMode from their options; refuses a node without the transaction
// index, a masternode without a valid -masternodeprivkey and a masternode in lite mode; with
// -mnconflock and a wallet locks the configured collaterals the wallet can spend; then the
// denominations, the cache files (fCacheFilesLoaded once read), the initial tip and the mixing
// threads. Requires steps 6 to 10 (the database loaded, g_connman). False after InitError.
bool AppInitMasternodeLayer(AppInitContext& context);

#endif // ZORVANE_NODE_MASTERNODE_SETUP_H
