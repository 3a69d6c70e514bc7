/*
 * Adds the mixing layer to start-up as a wrapper around the hooks of the layers below: each
 * override calls the next layer first and then does its own part.
 */
#include "node/cloakpay_layer_startup.h"

#include "chain/validation_interface.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_layer.h"
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/cloakpay_server.h"
#include "node/forwarding_startup_hooks.h"
#include "util/process_settings.h"
#include "util/threads.h"
#include "wallet/wallet.h"

#include <boost/thread/thread.hpp>

#include <memory>

namespace {

class CCloakPayStartupHooks : public CForwardingStartupHooks
{
public:
    using CForwardingStartupHooks::CForwardingStartupHooks;

    void InitDenominations() override
    {
        next->InitDenominations();
        CCloakPay::InitDenominations();
    }
    // "zorvane-cp" comes first, from the layers below; then the server's thread on a masternode,
    // the client's on a wallet node.
    void StartMixingThreads(boost::thread_group& threadGroup, CConnman* connman) override
    {
        next->StartMixingThreads(threadGroup, connman);
        // Tested after the call to next, so lite mode drops only this layer's thread and leaves
        // the lower layers to decide for themselves.
        if (fLiteMode) return;
        if (fMasternodeMode) {
            // The lambdas copy the raw connman pointer, so the connection manager must outlive the
            // thread.
            threadGroup.create_thread(
                [connman] { RunTracedThread("cp-server", [connman] { ThreadMixingServer(connman); }); });
        } else if (pwalletMain != nullptr) {
            threadGroup.create_thread(
                [connman] { RunTracedThread("cp-client", [connman] { ThreadMixingClient(connman); }); });
        }
    }
};

} // namespace

void InstallCloakPayLayerStartup()
{
    InstallCloakPayLayer();
    SetMasternodeStartupHooks(std::make_shared<CCloakPayStartupHooks>(MasternodeLayer()));
}
