// Mapping the listening port on the internet gateway by UPnP, on the thread "upnp"; the gateway's
// external address joins the local address table.
#ifndef ZORVANE_NET_PORT_MAPPING_H
#define ZORVANE_NET_PORT_MAPPING_H

#include "net/port_mapping_gateway.h"

#include <functional>
#include <memory>

class CThreadStopFlag;

// Default of "-upnp".
inline constexpr bool DEFAULT_UPNP = false;
// How often the mapping is renewed.
inline constexpr int PORT_MAPPING_RENEW_MINUTES = 20;

// true starts the thread "upnp" (an existing one is stopped and joined first); false stops and
// joins it. Start-up, shutdown and the GUI's options (on the GUI thread while the node runs), which
// never overlap: the thread handle has no lock.
void SetPortMapping(bool fOn);

// The body of the thread: finds the gateway (the thread ends when there is none), adds its
// external address with the UPnP score when discovery is on, then maps the listen port and renews
// the mapping every 20 minutes until stop is raised; then removes the mapping. Every step is
// logged.
void ThreadMapPort(CPortMappingGateway& gateway, CThreadStopFlag& stop);

// Tests: what SetPortMapping's thread talks to; an empty function restores the UPnP gateway.
// Only while no mapping thread runs.
void SetPortMappingGatewayFactory(std::function<std::unique_ptr<CPortMappingGateway>()> factory);

#endif // ZORVANE_NET_PORT_MAPPING_H
