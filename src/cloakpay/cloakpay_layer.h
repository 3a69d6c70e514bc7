// The mixing layer as the rest of the node reaches it: the mixing client's and server's message
// handlers, the store of broadcast transactions behind the peer logic's "nxtx" handling and the
// relay's lookup, and the store's and the client's upkeep on new tips and transaction events of
// the masternode layer's listener.
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_LAYER_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_LAYER_H

// Installs the layer into those seams, wrapping the mixing broadcast hooks installed before (the
// masternode list's). Call once after InstallMasternodeLayer and before the network threads run.
void InstallCloakPayLayer();

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_LAYER_H
