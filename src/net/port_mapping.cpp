/*
 * Runs one background thread that keeps the listen port mapped. Switching the mapping on or off
 * first stops and joins the previous thread, so at most one uses the shared stop flag. The thread
 * owns its gateway session, finds the device, learns the external address, then loops over mapping
 * and waiting until it is stopped.
 */
#include "net/port_mapping.h"

#include "net/local_address.h"
#include "net/lookup.h"
#include "util/client_version.h"
#include "util/format.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/threads.h"

#include <string>
#include <thread>
#include <utility>

namespace {
std::function<std::unique_ptr<CPortMappingGateway>()> gatewayFactory;
std::thread upnpThread;
CThreadStopFlag upnpStop;

void StopPortMappingThread()
{
    // Not joinable means never started or already joined; join would throw then.
    if (!upnpThread.joinable()) return;
    // The flag must be raised before the join, or the join would wait on a loop that has no reason
    // to end.
    upnpStop.Raise();
    upnpThread.join();
    upnpThread = std::thread();
}

void LearnExternalAddress(CPortMappingGateway& gateway)
{
    std::string text;
    const int result = gateway.GetExternalIPAddress(text);
    if (result != 0) {
        LogPrintf("UPnP: GetExternalIPAddress() returned %d\n", result);
        return;
    }
    if (text.empty()) {
        LogPrintf("UPnP: GetExternalIPAddress failed.\n");
        return;
    }
    CNetAddress address;
    // Text that yields no address is dropped without a log line, and the port is mapped all the
    // same.
    if (LookupAddress(text, address, false)) {
        LogPrintf("UPnP: ExternalIPAddress = %s\n", address.ToString());
        AddLocal(address, LOCAL_UPNP);
    }
}
} // namespace

void ThreadMapPort(CPortMappingGateway& gateway, CThreadStopFlag& stop)
{
    const std::string port = FormatToString("%u", GetListenPortSetting());
    std::string lanAddress;
    if (gateway.FindGateway(lanAddress) != CPortMappingGateway::GATEWAY_CONNECTED) {
        LogPrintf("No valid UPnP IGDs found\n");
        return;
    }
    // Done once per thread, before the loop: a renewal does not ask for the external address
    // again.
    if (fDiscoverEnabled) LearnExternalAddress(gateway);

    const std::string description = "Zorvane " + FormatBuildVersion();
    // The body runs before the first wait, so the port is mapped at once. An error does not leave
    // the loop; the next renewal tries again.
    do {
        const int result = gateway.AddPortMapping(port, lanAddress, description);
        if (result != 0) {
            LogPrintf("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", port, port, lanAddress, result,
                      gateway.ErrorText(result));
        } else {
            LogPrintf("UPnP Port Mapping successful.\n");
        }
    } while (stop.SleepForMinutes(PORT_MAPPING_RENEW_MINUTES));

    // Reached also when the last attempt to map failed, so the result is only logged.
    const int result = gateway.DeletePortMapping(port);
    LogPrintf("UPNP_DeletePortMapping() returned: %d\n", result);
}

void SetPortMapping(bool fOn)
{
    StopPortMappingThread();
    if (!fOn) return;
    // The flag is still raised from an earlier stop. Without the reset the new thread would remove
    // its mapping right after adding it. The old thread is already joined, so it cannot miss its
    // stop.
    upnpStop.Reset();
    upnpThread = std::thread([] {
        RunTracedThread("upnp", [] {
            // The factory is read on the new thread, which is why it must not be replaced while
            // that thread runs.
            std::unique_ptr<CPortMappingGateway> gateway = gatewayFactory ? gatewayFactory() : MakeUPnPGateway();
            ThreadMapPort(*gateway, upnpStop);
        });
    });
}

void SetPortMappingGatewayFactory(std::function<std::unique_ptr<CPortMappingGateway>()> factory)
{
    gatewayFactory = std::move(factory);
}
