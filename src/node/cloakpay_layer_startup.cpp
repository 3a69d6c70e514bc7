#include "node/cloakpay_layer_startup.h"

#include "chain/validation_interface.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_layer.h"
#include "cloakpay/cloakpay_server.h"
#include "node/forwarding_startup_hooks.h"
#include "util/process_settings.h"
#include "util/threads.h"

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
    // "zorvane-cp" comes first, from the layers below.
    void StartMixingThreads(boost::thread_group& threadGroup, CConnman* connman) override
    {
        next->StartMixingThreads(threadGroup, connman);
        if (fLiteMode || !fMasternodeMode) return;
        threadGroup.create_thread(
            [connman] { RunTracedThread("cp-server", [connman] { ThreadMixingServer(connman); }); });
    }
};

} // namespace

void InstallCloakPayLayerStartup()
{
    InstallCloakPayLayer();
    SetMasternodeStartupHooks(std::make_shared<CCloakPayStartupHooks>(MasternodeLayer()));
}
