// The connection manager's options as the tests start it: full-node services, the limits given
// and the default buffer sizes.
#ifndef ZORVANE_TEST_UNIT_NET_CONNMAN_OPTIONS_H
#define ZORVANE_TEST_UNIT_NET_CONNMAN_OPTIONS_H

#include "net/connman.h"

inline CConnmanOptions TestConnmanOptions(int nMaxConnections = 125, int nMaxOutbound = 8, int nMaxFeeler = 1)
{
    CConnmanOptions options;
    options.nLocalServices = NODE_NETWORK;
    options.nRelevantServices = NODE_NETWORK;
    options.nMaxConnections = nMaxConnections;
    options.nMaxOutbound = nMaxOutbound;
    options.nMaxFeeler = nMaxFeeler;
    options.nSendBufferSize = 1000 * DEFAULT_MAXSENDBUFFER;
    options.nReceiveFloodSize = 1000 * DEFAULT_MAXRECEIVEBUFFER;
    return options;
}

#endif // ZORVANE_TEST_UNIT_NET_CONNMAN_OPTIONS_H
