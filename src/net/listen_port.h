// The P2P port this node listens on and announces with its own addresses.
#ifndef ZORVANE_NET_LISTEN_PORT_H
#define ZORVANE_NET_LISTEN_PORT_H

// "-port" as a lenient decimal number, or the selected network's default P2P port when absent.
// Requires selected chain parameters.
int GetListenPortSetting();

#endif // ZORVANE_NET_LISTEN_PORT_H
