// Start-up's "-sporkkey" test answered by the spork manager, which keeps an accepted key. The
// start-up hooks live above the masternode layer's library, so the daemon's entry installs this
// beside InstallSporksAndSync.
#ifndef ZORVANE_NODE_SPORK_KEY_HOOK_H
#define ZORVANE_NODE_SPORK_KEY_HOOK_H

// Wraps the installed start-up hooks: the key test goes to the spork manager, everything else to
// them. Call once, before the entry parses the command line.
void InstallSporkKeyHook();

#endif // ZORVANE_NODE_SPORK_KEY_HOOK_H
