// Start-up's side of the mixing layer: the standard denominations, and on a masternode the server
// thread "zorvane-cp-server", on a wallet node the client thread "zorvane-cp-client", after the
// threads of the layers below (none in lite mode).
#ifndef ZORVANE_NODE_CLOAKPAY_LAYER_STARTUP_H
#define ZORVANE_NODE_CLOAKPAY_LAYER_STARTUP_H

// Installs the mixing layer (InstallCloakPayLayer) and wraps the installed start-up hooks with
// its own calls, so it comes after every other start-up install. Call once, before the entry
// parses the command line.
void InstallCloakPayLayerStartup();

#endif // ZORVANE_NODE_CLOAKPAY_LAYER_STARTUP_H
