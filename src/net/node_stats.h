// CNodeStats: a snapshot of one peer for the network RPCs and the graphical peer view.
#ifndef ZORVANE_NET_NODE_STATS_H
#define ZORVANE_NET_NODE_STATS_H

#include "net/node.h"
#include "net/peer_address.h"

#include <cstdint>
#include <map>
#include <string>

struct CNodeStats {
    NodeId nId = 0;
    uint64_t nPeerServices = 0;
    bool fRelayTransactions = false;
    int64_t nLastSendTime = 0;
    int64_t nLastRecvTime = 0;
    int64_t nConnectTime = 0;
    int64_t nClockOffset = 0;
    std::string strName;
    int nPeerVersion = 0;
    std::string strSubVersion; // the cleaned user agent
    bool fInbound = false;
    int nPeerStartHeight = 0;
    uint64_t nBytesSent = 0;
    std::map<std::string, uint64_t> mapSendBytesPerMsgCmd;
    uint64_t nBytesRecv = 0;
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd;
    bool fWhitelistedPeer = false;
    double dPingTime = 0;    // seconds of the last round trip
    double dPingWait = 0;    // seconds the outstanding ping has waited, 0 for none
    double dMinPing = 0;     // seconds of the shortest round trip
    std::string strLocalAddress; // our endpoint as the peer sees it; empty when not valid
    CPeerAddress peerAddr;
};

#endif // ZORVANE_NET_NODE_STATS_H
