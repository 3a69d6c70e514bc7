// One session with the internet gateway device that maps our listening port: the few UPnP calls
// the port mapping makes, behind an interface so tests can stand in for the gateway.
#ifndef ZORVANE_NET_PORT_MAPPING_GATEWAY_H
#define ZORVANE_NET_PORT_MAPPING_GATEWAY_H

#include <memory>
#include <string>

class CPortMappingGateway
{
public:
    // The result of FindGateway that means a connected internet gateway device.
    static constexpr int GATEWAY_CONNECTED = 1;

    virtual ~CPortMappingGateway() = default;

    // Discovers the devices and picks the gateway. The result: 0 none found, 1 a connected
    // internet gateway device (lanAddress then holds our address on its network), 2 one that is
    // not connected, 3 a device that is not a gateway. Only after 1 may the calls below be made.
    virtual int FindGateway(std::string& lanAddress) = 0;
    // 0 on success, with the gateway's text (possibly empty); else the UPnP error code.
    virtual int GetExternalIPAddress(std::string& externalAddress) = 0;
    // Maps the TCP port (external and internal alike) to lanAddress for good (no lease end);
    // 0 on success, else the error code.
    virtual int AddPortMapping(const std::string& port, const std::string& lanAddress,
                               const std::string& description) = 0;
    // Removes the TCP mapping of the port; 0 on success, else the error code.
    virtual int DeletePortMapping(const std::string& port) = 0;
    // The library's text for an error code.
    virtual std::string ErrorText(int code) const = 0;
};

// The real gateway, reached through the UPnP library: discovery waits 2 seconds on IPv4 with a
// TTL of 2 from any local port.
std::unique_ptr<CPortMappingGateway> MakeUPnPGateway();

#endif // ZORVANE_NET_PORT_MAPPING_GATEWAY_H
