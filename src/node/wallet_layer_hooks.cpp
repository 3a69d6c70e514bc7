/*
 * Hands the KeePass step of start-up straight to the node's integrator and catches nothing.
 */
#include "node/wallet_layer_hooks.h"

#include "wallet/keepass.h"

void CWalletLayerHooks::InitKeePass()
{
    keePassInt.init();
}
