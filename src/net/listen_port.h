// The P2P port this node listens on and announces with its own addresses.
#ifndef ZORVANE_NET_LISTEN_PORT_H
#define ZORVANE_NET_LISTEN_PORT_H

#include <cstdint>

// "-port", or the selected network's default P2P port when absent. Requires selected chain
// parameters, and a value that start-up checked (throws std::runtime_error when it is no port).
uint16_t GetListenPortSetting();

#endif // ZORVANE_NET_LISTEN_PORT_H
