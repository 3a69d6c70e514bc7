// The wallet layer's side of the start-up interface. So far it answers the KeePass step; the rest
// are the defaults until the wallet's start-up joins it.
#ifndef ZORVANE_NODE_WALLET_LAYER_HOOKS_H
#define ZORVANE_NODE_WALLET_LAYER_HOOKS_H

#include "node/wallet_hooks.h"

class CWalletLayerHooks : public CWalletHooks
{
public:
    // Reads the KeePass options into the node's integrator; its exceptions (a "-keepasskey" whose
    // length is not a multiple of 4) go to the start-up sequence, which fails.
    void InitKeePass() override;
};

#endif // ZORVANE_NODE_WALLET_LAYER_HOOKS_H
