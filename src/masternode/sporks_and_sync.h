// The spork manager and the synchronisation tracker as the rest of the node reaches them.
#ifndef ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H
#define ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H

// Answers the spork questions of validation, mining and the wallet, the "spork" and "getsporks"
// messages and spork inventory, and binds the "spork" command. Peer-item stores that are already
// installed keep answering everything else, so call this after the masternode list installs its
// own. (Start-up's "-sporkkey" test comes with node/spork_key_hook.h.) Start-up only, before
// the network threads run.
void InstallSporksAndSync();

// The spork part of InstallSporksAndSync.
void InstallSporkSeams();

#endif // ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H
