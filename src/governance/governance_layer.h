// Governance as the rest of the node reaches it: the "govsync", "govobj" and "govobjvote" handler,
// the inventory questions and "getdata" answers for objects and votes, the synchronisation
// tracker's vote requests and count, the list's change notices, the new tips, the maintenance
// thread's five-minute step, the governance RPC commands, and the superblock questions of block
// validation, coinbase filling and the payee texts (governance/superblock_seam.h).
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_LAYER_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_LAYER_H

// Installs governance into those seams, wrapping what the masternode layer installed. Call once
// after InstallMasternodeLayer and before the network threads run.
void InstallGovernanceLayer();

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_LAYER_H
