// Start-up's side of the spork manager and the synchronisation tracker: the "-sporkkey" test
// answered by the spork manager (which keeps an accepted key), the layer's validation listener
// with its initial tip, and the maintenance thread "zorvane-cp" that ticks the tracker (not in
// lite mode). The start-up hooks live above the
// masternode layer's library, so the daemon's entry installs this beside InstallSporksAndSync.
#ifndef ZORVANE_NODE_SPORKS_AND_SYNC_STARTUP_H
#define ZORVANE_NODE_SPORKS_AND_SYNC_STARTUP_H

// Wraps the installed start-up hooks: the key test and the thread come from here, everything else
// from them. Call once, before the entry parses the command line.
void InstallSporksAndSyncStartup();

#endif // ZORVANE_NODE_SPORKS_AND_SYNC_STARTUP_H
