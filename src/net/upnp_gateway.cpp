// The gateway of the port mapping through miniupnpc.
#include "net/port_mapping_gateway.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstring>

namespace {
constexpr int kDiscoverDelayMs = 2000;
constexpr unsigned char kDiscoverTtl = 2;

// Holds what discovery found: FindGateway must return GATEWAY_CONNECTED before the mapping and
// address calls, which read the control URL and service type it stored. The device list and the
// URL strings are allocated by the library and given back to it by Release.
class CUPnPGateway final : public CPortMappingGateway
{
public:
    CUPnPGateway()
    {
        std::memset(&urls, 0, sizeof(urls));
        std::memset(&data, 0, sizeof(data));
    }
    ~CUPnPGateway() override { Release(); }
    CUPnPGateway(const CUPnPGateway&) = delete;
    CUPnPGateway& operator=(const CUPnPGateway&) = delete;

    int FindGateway(std::string& lanAddress) override
    {
        // A repeated call would otherwise lose the earlier device list and URL strings without
        // freeing them.
        Release();
        int error = 0;
        devlist = upnpDiscover(kDiscoverDelayMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, kDiscoverTtl, &error);
        char lanaddr[64] = {};
        const int result = UPNP_GetValidIGD(devlist, &urls, &data, lanaddr, sizeof(lanaddr));
        fUrls = result != 0; // the library fills the URLs on every non-zero answer
        if (result != GATEWAY_CONNECTED) {
            Release();
            return result;
        }
        lanAddress = lanaddr;
        return result;
    }

    int GetExternalIPAddress(std::string& externalAddress) override
    {
        char text[40] = {}; // the library writes at most 16 bytes, terminator included
        const int result = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, text);
        if (result == 0) externalAddress = text;
        return result;
    }

    int AddPortMapping(const std::string& port, const std::string& lanAddress, const std::string& description) override
    {
        // The outer and inner port are the same, no remote host restricts the mapping, and lease
        // "0" sets no expiry, so DeletePortMapping has to end it, with the same port and protocol.
        return UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(), port.c_str(),
                                   lanAddress.c_str(), description.c_str(), "TCP", nullptr, "0");
    }

    int DeletePortMapping(const std::string& port) override
    {
        return UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, port.c_str(), "TCP", nullptr);
    }

    std::string ErrorText(int code) const override
    {
        // strupnperror gives null for a code it does not know, and a std::string must not be built
        // from null.
        const char* text = strupnperror(code);
        return text ? text : "";
    }

private:
    void Release()
    {
        // Can run twice in a row, as after a failed FindGateway and then in the destructor: the
        // null pointer and the cleared flag keep the memory from being freed again.
        if (devlist) freeUPNPDevlist(devlist);
        devlist = nullptr;
        if (fUrls) FreeUPNPUrls(&urls);
        fUrls = false;
        std::memset(&urls, 0, sizeof(urls));
    }

    UPNPDev* devlist = nullptr;
    UPNPUrls urls;
    IGDdatas data;
    bool fUrls = false;
};
} // namespace

std::unique_ptr<CPortMappingGateway> MakeUPnPGateway() { return std::make_unique<CUPnPGateway>(); }
