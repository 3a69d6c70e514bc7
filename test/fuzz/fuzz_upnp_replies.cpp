// What an internet gateway device answers the port mapping: a stand-in gateway gives the
// discovery result, our address on its network, the external address text and the result codes
// from the input, and the mapping thread's body runs once (its stop flag already raised). Only a
// numeric external address joins the local address table, with the UPnP score; nothing crashes.
#include "net/local_address.h"
#include "net/local_address_hook.h"
#include "net/netaddress.h"
#include "net/port_mapping.h"
#include "net/port_mapping_gateway.h"
#include "util/sync.h"

#include "fuzz_util.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzedGateway final : public CPortMappingGateway
{
public:
    explicit FuzzedGateway(FuzzedDataProvider& providerIn) : provider(providerIn) {}

    int FindGateway(std::string& lanAddress) override
    {
        lanAddress = provider.ConsumeRandomLengthString(64);
        return provider.ConsumeIntegralInRange<int>(0, 3);
    }
    int GetExternalIPAddress(std::string& externalAddress) override
    {
        const int result = provider.ConsumeBool() ? 0 : provider.ConsumeIntegral<int>();
        externalAddress = provider.ConsumeRandomLengthString(64);
        return result;
    }
    int AddPortMapping(const std::string&, const std::string&, const std::string&) override { return Code(); }
    int DeletePortMapping(const std::string&) override { return Code(); }
    std::string ErrorText(int) const override { return "fuzzed"; }

private:
    int Code() { return provider.ConsumeBool() ? 0 : provider.ConsumeIntegral<int>(); }
    FuzzedDataProvider& provider;
};

size_t LocalAddresses()
{
    LOCK(cs_mapLocalHost);
    return mapLocalHost.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir({"-discover=1"});
    {
        LOCK(cs_mapLocalHost);
        mapLocalHost.clear();
    }
    fDiscoverEnabled = true;
    FuzzedDataProvider provider(data, size);
    FuzzedGateway gateway(provider);
    CThreadStopFlag stop;
    stop.Raise();
    ThreadMapPort(gateway, stop);
    fuzz::Check(LocalAddresses() <= 1);
    LOCK(cs_mapLocalHost);
    for (const auto& entry : mapLocalHost) fuzz::Check(entry.second.nScore == LOCAL_UPNP);
    return 0;
}
