// The masternode list as the rest of the node reaches it: the "mnb", "mnp", "nxeg" and "mnv"
// handler, the announcement, ping and verification stores of the inventory logic and of
// "getdata", the list's answers to the mixing broadcast checks, the announcement fetches of the
// "mnbcon" thread, and with them the sporks and the layer's synchronisation
// (masternode/sporks_and_sync.h).
#ifndef ZORVANE_MASTERNODE_MASTERNODE_LAYER_H
#define ZORVANE_MASTERNODE_MASTERNODE_LAYER_H

// Installs the list into those seams. Call once before the network threads run (the daemon's
// entry does); an installed collateral lookup is kept.
void InstallMasternodeLayer();

#endif // ZORVANE_MASTERNODE_MASTERNODE_LAYER_H
