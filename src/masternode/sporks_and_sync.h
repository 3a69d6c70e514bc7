// The spork manager and the synchronisation tracker as the rest of the node reaches them.
#ifndef ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H
#define ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H

// Answers the spork questions of validation, mining and the wallet, the "spork" and "getsporks"
// messages and spork inventory, and the synchronisation's questions; binds "spork" and "mnsync".
// Peer-item stores that are already installed keep answering everything else, so call this after
// the masternode list installs its own. (Start-up's "-sporkkey" test and the maintenance thread
// come with node/sporks_and_sync_startup.h.) Start-up only, before the network threads run.
void InstallSporksAndSync();

// The spork part of InstallSporksAndSync.
void InstallSporkSeams();
// The synchronisation part: the stage that block templates, the miners and the inbound rule of a
// masternode read, "ssc", and the "mnsync" command. The tracker's tick comes from the maintenance
// thread (sync_maintenance_thread.h), which start-up runs.
void InstallSyncSeams();

#endif // ZORVANE_MASTERNODE_SPORKS_AND_SYNC_H
